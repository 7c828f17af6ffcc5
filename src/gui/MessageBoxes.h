#pragma once

#include <QMessageBox>

#include "protocol/MessageSink.h"

namespace sorvain {

// Title of a box that names no caption.
inline constexpr const char* kApplicationTitle = "Sorvain";

// A Qt box for one of the program's message boxes, not yet shown.
QMessageBox* MakeMessageBox(QWidget* parent, const MessageBox& box);

}  // namespace sorvain
