#pragma once

#include <QMessageBox>

#include "protocol/MessageSink.h"

namespace sorvain {

// Title of a box that names no caption.
inline constexpr const char* kApplicationTitle = "Sorvain";

// Wide enough that a window's title bar shows the whole title beside its buttons.
int TitleWidth(const QWidget& window, const QString& title);

// A Qt box for one of the program's message boxes, not yet shown, as wide as its title.
QMessageBox* MakeMessageBox(QWidget* parent, const MessageBox& box);

}  // namespace sorvain
