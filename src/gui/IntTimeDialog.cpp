/*
 * Asks for an integration time in milliseconds as free text and closes with OK only once
 * CheckIntTimeText yields a value.
 */
#include "gui/IntTimeDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "gui/Prompts.h"
#include "sensor/DialogChecks.h"

namespace sorvain {

IntTimeDialog::IntTimeDialog(Prompts& prompts, float current, QWidget* parent)
    : QDialog(parent), m_prompts(prompts), m_edit(new QLineEdit(this)) {
    setWindowTitle("Set Pixel Integration Time");
    m_edit->setText(QString::fromStdString(IntTimeEditText(current)));
    m_edit->selectAll();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &IntTimeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &IntTimeDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow("Integration time (ms)", m_edit);
    layout->addRow(buttons);
}

// Replaces QDialog's accept, to which OK is connected. A refused text shows the check's message
// and returns with the dialog open and m_value unchanged; a good one is stored before the base
// class closes the dialog.
void IntTimeDialog::accept() {
    const Checked<float> checked = CheckIntTimeText(m_edit->text().toStdString());
    if (!checked.value) {
        m_prompts.Inform(this, MessageBox::Plain(checked.message));
        m_edit->setFocus();
        return;
    }
    m_value = checked.value;
    QDialog::accept();
}

}  // namespace sorvain
