/*
 * Builds a small dialog that stacks labels over an OK button; the firmware text is passed in, so
 * nothing is asked of the instrument here.
 */
#include "gui/AboutDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>

namespace sorvain {

AboutDialog::AboutDialog(const QString& firmware, QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Sorvain");
    auto* layout = new QFormLayout(this);
    auto* name = new QLabel(QString("<b>Sorvain</b> %1").arg(SORVAIN_VERSION), this);
    // A row given a single widget spans both columns of the form.
    layout->addRow(name);
    layout->addRow(new QLabel("Merovan Systems", this));
    auto* fw = new QLabel(firmware, this);
    // The object name lets the label be found with findChild.
    fw->setObjectName("firmware");
    fw->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The firmware text names itself ("FW Version: ...").
    fw->setToolTip("The instrument's firmware");
    layout->addRow(fw);
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addRow(ok);
}

}  // namespace sorvain
