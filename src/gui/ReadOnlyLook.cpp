/*
 * Locks a line edit, takes it out of the Tab order and copies the window's current colour into its
 * background.
 */
#include "gui/ReadOnlyLook.h"

#include <QLineEdit>
#include <QPalette>

namespace sorvain {

void MakeReadOnly(QLineEdit& edit) {
    edit.setReadOnly(true);
    edit.setFocusPolicy(Qt::ClickFocus);  // still selectable for copying
    QPalette palette = edit.palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit.setPalette(palette);
}

}  // namespace sorvain
