/*
 * Collects the numbers of a region grid and checks them while they are being edited. Each change
 * of a control runs Update, which lays the grid beside a copy of the regions in use and sets the
 * problem text, the OK button and the preview from that one result. The constructor ends with a
 * call to Update, so the dialog opens with its starting values already checked and previewed.
 */
#include "gui/GridDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace sorvain {
namespace {

// The range is set before the value because QSpinBox clamps a value to the range it has at that
// moment.
QSpinBox* Spin(QWidget* parent, const char* name, int low, int high, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setValue(value);
    return spin;
}

// Two spin boxes in a row: "rows", "columns".
QHBoxLayout* Pair(QSpinBox* rows, QSpinBox* cols, const QString& first, const QString& second) {
    auto* row = new QHBoxLayout;
    row->addWidget(rows);
    row->addWidget(new QLabel(first));
    row->addSpacing(12);
    row->addWidget(cols);
    row->addWidget(new QLabel(second));
    row->addStretch(1);
    return row;
}

}  // namespace

// m_frameSize reads the member m_inUse, since the parameter has been moved from by then; this
// needs m_inUse to be declared before it. The starting values describe 2 x 3 regions of 3 x 3
// pixels on chip 1, where a pitch of 4 leaves one free pixel between neighbours.
GridDialog::GridDialog(RegionSetPtr inUse, int frameSize, std::function<void(RegionSetPtr)> preview,
                       QWidget* parent)
    : QDialog(parent),
      m_inUse(std::move(inUse)),
      m_frameSize(m_inUse ? m_inUse->frameSize : frameSize),
      m_preview(std::move(preview)),
      m_rows(Spin(this, "gridRows", 1, 24, 2)),
      m_cols(Spin(this, "gridCols", 1, 24, 3)),
      m_originRow(Spin(this, "gridOriginRow", 0, 23, 1)),
      m_originCol(Spin(this, "gridOriginCol", 0, 23, 1)),
      m_pitchRows(Spin(this, "gridPitchRows", 1, 24, 4)),
      m_pitchCols(Spin(this, "gridPitchCols", 1, 24, 4)),
      m_sizeRows(Spin(this, "gridSizeRows", 1, 24, 3)),
      m_sizeCols(Spin(this, "gridSizeCols", 1, 24, 3)),
      m_shape(new QComboBox(this)),
      m_problem(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setObjectName("gridDialog");
    setWindowTitle("Grid of regions");
    auto* chips = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        m_chips[i] = new QCheckBox(QString::number(i + 1), this);
        m_chips[i]->setObjectName(QString("gridChip%1").arg(i + 1));
        m_chips[i]->setChecked(i == 0);
        chips->addWidget(m_chips[i]);
        // Connected after the tick is set, because Update reads all four chip boxes and the later
        // ones are not made yet while this loop runs.
        connect(m_chips[i], &QCheckBox::toggled, this, &GridDialog::Update);
    }
    chips->addStretch(1);
    for (QSpinBox* spin : {m_rows, m_cols, m_originRow, m_originCol, m_pitchRows, m_pitchCols,
                           m_sizeRows, m_sizeCols})
        connect(spin, &QSpinBox::valueChanged, this, &GridDialog::Update);
    m_shape->setObjectName("gridShape");
    // Grid takes index 1 as the circle, so the order of these entries matters. They are added
    // before the connect, as the first entry already changes the current index.
    m_shape->addItems({"Rectangle", "Circle"});
    m_shape->setToolTip(
        "A circle holds the pixels whose centres lie in the circle inscribed in "
        "the region's box");
    connect(m_shape, &QComboBox::currentIndexChanged, this, &GridDialog::Update);
    m_problem->setObjectName("gridProblem");
    m_problem->setWordWrap(true);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(QString("Regions named A1, A2, ... B1 on the %1 x %1 frame, pixels "
                                    "counted from 0 at the top left.")
                                .arg(m_frameSize),
                            this));
    form->addRow("Chips:", chips);
    form->addRow("Grid:", Pair(m_rows, m_cols, "rows", "columns"));
    form->addRow("Origin:", Pair(m_originRow, m_originCol, "row", "column"));
    form->addRow("Pitch:", Pair(m_pitchRows, m_pitchCols, "rows", "columns"));
    form->addRow("Size:", Pair(m_sizeRows, m_sizeCols, "rows", "columns"));
    form->addRow("Shape:", m_shape);
    form->addRow(m_problem);
    form->addRow(m_buttons);
    Update();
}

// The chip list is emptied first so that it holds the ticked boxes only, numbered from 1.
RegionGrid GridDialog::Grid() const {
    RegionGrid grid;
    grid.chips.clear();
    for (int i = 0; i < 4; ++i)
        if (m_chips[i]->isChecked())
            grid.chips.push_back(i + 1);
    grid.rows = m_rows->value();
    grid.cols = m_cols->value();
    grid.origin = {m_originRow->value(), m_originCol->value()};
    grid.pitch = {m_pitchRows->value(), m_pitchCols->value()};
    grid.size = {m_sizeRows->value(), m_sizeCols->value()};
    grid.circle = m_shape->currentIndex() == 1;
    return grid;
}

// Works on a copy, so the regions in use stay unchanged whatever is typed.
void GridDialog::Update() {
    // As the session lays it, so that what is previewed is what OK adds.
    RegionSet set = m_inUse ? *m_inUse : RegionSet{};
    set.frameSize = m_frameSize;
    std::string problem;
    for (Region& region : LayRegionGrid(Grid(), set.frameSize, problem))
        set.regions.push_back(std::move(region));
    // The whole set is checked only when laying the grid raised no problem, so the first reason
    // found is the one shown.
    if (problem.empty())
        problem = RegionSetProblem(set);
    m_problem->setText(problem.empty()
                           ? QString()
                           : QString::fromStdString("This grid cannot be laid: " + problem + "."));
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.empty());
    // While the grid cannot be laid the callback gets m_inUse itself, which is null when no
    // regions were in use. The set is moved from here, so nothing after this may read it.
    if (m_preview)
        m_preview(problem.empty() ? std::make_shared<const RegionSet>(std::move(set)) : m_inUse);
}

}  // namespace sorvain
