#include "gui/DisplayPropertiesDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sorvain {
namespace {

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
    DisplayOptions shown = options;
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i] = new QCheckBox(kCaptions[i], this);
        m_boxes[i]->setChecked(*FindDisplayOption(shown, kDisplayOptionKeys[i]));
        (i < 4 ? flipLayout : textLayout)->addWidget(m_boxes[i]);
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

DisplayOptions DisplayPropertiesDialog::Options() const {
    DisplayOptions options;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        *FindDisplayOption(options, kDisplayOptionKeys[i]) = m_boxes[i]->isChecked();
    return options;
}

}  // namespace sorvain
