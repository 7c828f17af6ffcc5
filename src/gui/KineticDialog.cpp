/*
 * Lets a series' interval and frame count be edited and closes with OK only when both texts pass
 * their checks. The OK button leads to the accept override, which checks the interval first, then
 * the count, and calls the base class only after both. The getters keep returning the starting
 * values until then.
 */
#include "gui/KineticDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include "gui/Prompts.h"
#include "sensor/DialogChecks.h"

namespace sorvain {

KineticDialog::KineticDialog(Prompts& prompts, int interval, int maxCount, QWidget* parent)
    : QDialog(parent),
      m_prompts(prompts),
      m_interval(new QLineEdit(QString::number(interval), this)),
      m_count(new QLineEdit(QString::number(maxCount), this)),
      m_intervalValue(interval),
      m_countValue(maxCount) {
    setWindowTitle("Set Kinetic Capture Parameters");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &KineticDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KineticDialog::reject);
    auto* layout = new QFormLayout(this);
    layout->addRow("Interval time (s)", m_interval);
    layout->addRow("Max sample count", m_count);
    layout->addRow(buttons);
}

// Each refusal returns before QDialog::accept, so the dialog stays open with the cursor in the
// field at fault.
void KineticDialog::accept() {
    const Checked<int> interval = CheckKineticInterval(m_interval->text().toStdString());
    if (!interval.value) {
        m_prompts.Inform(this, MessageBox::Plain(interval.message));
        m_interval->setFocus();
        return;
    }
    const Checked<int> count = CheckKineticCount(m_count->text().toStdString());
    if (!count.value) {
        m_prompts.Inform(this, MessageBox::Plain(count.message));
        m_count->setFocus();
        return;
    }
    // Stored as a pair after both checks, so a good interval beside a refused count changes
    // neither value.
    m_intervalValue = *interval.value;
    m_countValue = *count.value;
    QDialog::accept();
}

}  // namespace sorvain
