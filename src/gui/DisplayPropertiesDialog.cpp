/*
 * Shows display options as nine check boxes and turns the boxes back into options. The constructor
 * and Options walk the same settings table in the same order, and the position among its display
 * rows is what ties a box to its setting. Options builds a fresh value, so the options passed in
 * stay as they were.
 */
#include "gui/DisplayPropertiesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "sensor/SettingsTable.h"

namespace sorvain {
namespace {

// The display rows of the settings table, in their order: the four flips, then the text options.
constexpr const char* kCaptions[9] = {"Chan1",
                                      "Chan2",
                                      "Chan3",
                                      "Chan4",
                                      "Show row number",
                                      "Time stamp",
                                      "Capture settings",
                                      "Frame average",
                                      "Add comma between values"};

}  // namespace

DisplayPropertiesDialog::DisplayPropertiesDialog(const DisplayOptions& options, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Display Properties");
    auto* flips = new QGroupBox("Image flip vertically", this);
    auto* flipLayout = new QVBoxLayout(flips);
    auto* text = new QGroupBox("Text display options", this);
    auto* textLayout = new QVBoxLayout(text);
    // SettingNumber reads from a whole Settings, so the options are wrapped in one for the walk
    // below.
    Settings shown;
    shown.m_options = options;
    size_t i = 0;
    for (const SettingRow& row : kSettingsTable) {
        if (!row.display)
            continue;
        // i counts display rows only and indexes captions and boxes alike, so a tenth display row
        // in the table needs both arrays to grow with it.
        m_boxes[i] = new QCheckBox(kCaptions[i], this);
        m_boxes[i]->setChecked(SettingNumber(row, shown) != 0);
        (i < 4 ? flipLayout : textLayout)->addWidget(m_boxes[i]);
        ++i;
    }
    flipLayout->addStretch();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* groups = new QHBoxLayout;
    groups->addWidget(flips);
    groups->addWidget(text);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addWidget(buttons);
}

// The fifth display row, for example, reads m_boxes[4], "Show row number"; i moves on only for
// display rows.
DisplayOptions DisplayPropertiesDialog::Options() const {
    Settings chosen;
    size_t i = 0;
    for (const SettingRow& row : kSettingsTable)
        if (row.display)
            StoreSettingNumber(row, chosen, m_boxes[i++]->isChecked() ? 1 : 0);
    return chosen.m_options;
}

}  // namespace sorvain
