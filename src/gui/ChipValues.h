#pragma once

#include <QMetaType>

#include "acquisition/ChipFrameValue.h"

namespace sorvain {

// One chip's frame as a queued signal carries it to the window: a copy of the frame value.
struct ChipValues : ChipFrameValue {};

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::ChipValues)
