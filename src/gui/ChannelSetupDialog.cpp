/*
 * Edits a copy of the channel map: the constructor fills the lists from the map it is given, Map
 * reads them back, and accept checks the result before the dialog may close with OK. Nothing is
 * written to the caller's map, so the caller has to take Map once the dialog is accepted. The
 * lists show numbers from 1 while the map holds indexes from 0.
 */
#include "gui/ChannelSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/Prompts.h"
#include "gui/ReadOnlyLook.h"
#include "sensor/DialogChecks.h"

namespace sorvain {
namespace {

// The index is used as it stands: selected 2 shows 3. One outside the list leaves nothing
// selected, and currentIndex is then -1.
QComboBox* NumberList(int count, int selected, QWidget* parent) {
    auto* list = new QComboBox(parent);
    for (int i = 1; i <= count; ++i)
        list->addItem(QString::number(i));
    list->setCurrentIndex(selected);
    return list;
}

}  // namespace

ChannelSetupDialog::ChannelSetupDialog(Prompts& prompts, const ChannelMap& map,
                                       std::array<float, 2> intTimes, QWidget* parent)
    : QDialog(parent),
      m_prompts(prompts),
      m_intTimes(intTimes),
      m_remap(new QCheckBox("Enable Channel Remap", this)) {
    setWindowTitle("Channel Setup");
    const int values[2][3] = {{map.m_nMapChannel1, map.m_nMapChip1, map.m_nMapLed1},
                              {map.m_nMapChannel2, map.m_nMapChip2, map.m_nMapLed2}};
    // Made without a parent; addLayout below hands it to the dialog's layout.
    auto* grid = new QGridLayout;
    const char* headers[] = {"Channel", "Chip Index", "Led index", "Int time (ms)"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(headers[c], this), 0, c);
    for (int r = 0; r < 2; ++r) {
        Row& row = m_rows[r];
        row.channel = NumberList(8, values[r][0], this);
        row.chip = NumberList(4, values[r][1], this);
        row.led = NumberList(4, values[r][2], this);
        row.intTime = new QLineEdit(QString::fromStdString(IntTimeEditText(intTimes[r])), this);
        MakeReadOnly(*row.intTime);
        grid->addWidget(row.channel, r + 1, 0);
        grid->addWidget(row.chip, r + 1, 1);
        grid->addWidget(row.led, r + 1, 2);
        grid->addWidget(row.intTime, r + 1, 3);
    }
    // Any nonzero value counts as on, and Map gives it back as 1.
    m_remap->setChecked(map.m_bRemapEnable != 0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &ChannelSetupDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ChannelSetupDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_remap);
    layout->addWidget(buttons);
}

ChannelMap ChannelSetupDialog::Map() const {
    ChannelMap map;
    map.m_nMapChannel1 = m_rows[0].channel->currentIndex();
    map.m_nMapChip1 = m_rows[0].chip->currentIndex();
    map.m_nMapLed1 = m_rows[0].led->currentIndex();
    map.m_nMapChannel2 = m_rows[1].channel->currentIndex();
    map.m_nMapChip2 = m_rows[1].chip->currentIndex();
    map.m_nMapLed2 = m_rows[1].led->currentIndex();
    map.m_bRemapEnable = m_remap->isChecked() ? 1 : 0;
    return map;
}

void ChannelSetupDialog::accept() {
    const ChannelMap map = Map();
    // The times are the numbers the dialog was built with, not the text in the read-only fields.
    const Checked<ChannelSetupEntries> checked = CheckChannelSetup(
        {map.m_nMapChip1, map.m_nMapChannel1, map.m_nMapLed1, map.m_bRemapEnable, m_intTimes[0],
         map.m_nMapChannel2, map.m_nMapChip2, map.m_nMapLed2, m_intTimes[1]});
    if (!checked.value) {
        m_prompts.Inform(this, MessageBox::Plain(checked.message));
        // Returning without QDialog::accept keeps the dialog open with its choices.
        return;
    }
    QDialog::accept();
}

}  // namespace sorvain
