#pragma once

#include <array>
#include <cstdint>

#include <QMetaType>

#include "acquisition/DisplayOptions.h"
#include "sensor/ParamPage.h"

namespace sorvain {

// What the dialogs open from: the session's values after its latest action. The session
// checks its own guards again when the dialog's action arrives.
struct SessionSnapshot {
    std::array<float, 4> intTimes{1.0f, 1.0f, 1.0f, 1.0f};
    ChannelMap map;
    int32_t kineticInterval = 1;
    int32_t kineticMaxCount = 10;
    DisplayOptions display;
    bool deviceAttached = false;
    int32_t chipsInstalled = 4;
    bool logActive = false;
};

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::SessionSnapshot)
