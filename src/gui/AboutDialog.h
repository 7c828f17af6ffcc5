#pragma once

#include <QDialog>

namespace sorvain {

// "About Sorvain": the program's name and version and the instrument's firmware text.
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    AboutDialog(const QString& firmware, QWidget* parent);
};

}  // namespace sorvain
