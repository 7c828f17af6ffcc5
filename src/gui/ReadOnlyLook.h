#pragma once

class QLineEdit;

namespace sorvain {

// Makes an edit read-only and look it: the window's background instead of a field's.
void MakeReadOnly(QLineEdit& edit);

}  // namespace sorvain
