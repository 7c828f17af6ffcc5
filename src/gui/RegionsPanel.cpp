/*
 * Shows the regions in use as a table, fits and curves, and turns what the user draws, renames,
 * removes or loads into actions for the session. Drawing, renaming and removing change a copy of
 * m_set and post it; m_set itself is replaced in OnRegions, once the feed reports the set in use.
 * Readings are kept by region name in m_history and added to the curves as they come, while Redraw
 * rebuilds the curves from that history after a change of set, figure or run. The name is the key
 * to history, colour and curve alike, so a rename has to move them together.
 */
#include "gui/RegionsPanel.h"

#include <algorithm>
#include <cmath>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "acquisition/ChipFrame.h"
#include "acquisition/RegionsFile.h"
#include "gui/FitTable.h"
#include "gui/GridDialog.h"
#include "gui/ImageView.h"
#include "gui/Plot.h"
#include "gui/Prompts.h"
#include "gui/SessionWorker.h"

namespace sorvain {
namespace {

const QStringList kRegionFilters{"Regions (*.json)", "All files (*)"};

// The unused name "Region N" with the smallest N.
std::string FreeName(const RegionSet& set) {
    // A set of n regions can take at most n of these names, so the loop ends. With "Region 1" and
    // "Region 3" in use the result is "Region 2": the name of a removed region is given out again.
    for (int n = 1;; ++n) {
        const std::string name = "Region " + std::to_string(n);
        if (std::none_of(set.regions.begin(), set.regions.end(),
                         [&name](const Region& r) { return r.name == name; }))
            return name;
    }
}

// The value axis' title, with the unit the figure is in.
QString ValueTitle(RegionsPanel::Figure figure) {
    switch (figure) {
        case RegionsPanel::Figure::Mean:
            return "Mean (corrected value)";
        case RegionsPanel::Figure::MeanMinusBackground:
            return "Mean less background (corrected value)";
        case RegionsPanel::Figure::Dff0:
            return "dF/F0 (fraction of F0)";
    }
    // Reached only for a value that is no enumerator. Without a default case a compiler can warn
    // when a new figure is not handled above.
    return {};
}

}  // namespace

RegionsPanel::RegionsPanel(SessionWorker& worker, ImageView& picture, Prompts& prompts,
                           QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_picture(picture),
      m_prompts(prompts),
      m_figure(new QComboBox(this)),
      m_table(new QTableWidget(0, 4, this)),
      m_fits(new FitTable(worker, this)),
      m_readOut(new QLabel(this)),
      m_plot(new Plot(this)) {
    setObjectName("regionsPanel");
    m_figure->setObjectName("regionFigure");
    // The items must stand in the order of Figure's values: the index is cast to Figure here, in
    // Value and in Text, and ShowFigure casts it back.
    m_figure->addItems({"Mean", "Mean less background", "dF/F0"});
    m_figure->setToolTip("What the curves and the table's last column show");
    connect(m_figure, &QComboBox::currentIndexChanged, this,
            [this](int index) { ShowFigure(static_cast<Figure>(index)); });

    auto* load = new QPushButton("Load...", this);
    auto* save = new QPushButton("Save...", this);
    auto* lastFrame = new QPushButton("Background from last frame", this);
    auto* average = new QPushButton("Background from series average", this);
    connect(load, &QPushButton::clicked, this, &RegionsPanel::Load);
    connect(save, &QPushButton::clicked, this, &RegionsPanel::Save);
    // What is posted runs on the session's thread, so the inner lambda takes nothing from the
    // panel. Actions that need data, such as a path or a set, carry their own copy.
    connect(lastFrame, &QPushButton::clicked, this, [this] {
        m_worker.PostRegions(
            [](Session& s) { s.SetBackground(Session::BackgroundFrom::LastFrame); });
    });
    connect(average, &QPushButton::clicked, this, [this] {
        m_worker.PostRegions(
            [](Session& s) { s.SetBackground(Session::BackgroundFrom::SeriesAverage); });
    });
    auto* grid = new QPushButton("Grid...", this);
    grid->setObjectName("regionGrid");
    grid->setToolTip("Lay rows and columns of regions on chips");
    connect(grid, &QPushButton::clicked, this, &RegionsPanel::AskForGrid);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {load, save, grid, lastFrame, average})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(&m_fits->Choices());
    buttons->addSpacing(12);
    buttons->addWidget(new QLabel("Show:", this));
    buttons->addWidget(m_figure);

    m_table->setObjectName("regionTable");
    m_table->setHorizontalHeaderLabels({"Region", "Chip", "Pixels", "Latest"});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const auto rows = m_table->selectionModel()->selectedRows();
        // No selected row gives an empty name, the same sign for "no region" that the picture's
        // own signal uses further down.
        m_picture.SelectRegion(rows.isEmpty() ? QString()
                                              : m_table->item(rows[0].row(), 0)->text());
    });

    m_plot->setObjectName("regionChart");
    m_plot->SetAxisTitles("Time (s)", ValueTitle(Figure::Mean));
    m_plot->SetLegendBeside(true);
    m_plot->setMinimumHeight(260);
    m_readOut->setObjectName("regionReadOut");
    // A negative curve leaves the read-out as it was. Otherwise the curve's number is looked up
    // backwards in m_curves to get the region's name.
    connect(m_plot, &Plot::curveHovered, this, [this](int curve, double x, double) {
        if (curve < 0)
            return;
        for (const auto& [name, index] : m_curves)
            if (index == curve) {
                // The nearest reading as measured, not as drawn.
                const std::vector<RegionReading>& history = m_history[name];
                // Nearest in time only: with readings at 0, 2 and 4 s, x = 2.9 gives the one at 2
                // s. On a tie, as at x = 3, the first stored is taken.
                const auto it = std::min_element(
                    history.begin(), history.end(), [x](const auto& a, const auto& b) {
                        return std::abs(a.seconds - x) < std::abs(b.seconds - x);
                    });
                if (it != history.end())
                    m_readOut->setText(QString("%1 at %2 s: %3 %4")
                                           .arg(name)
                                           .arg(it->seconds, 0, 'f', 1)
                                           .arg(m_figure->currentText(), Text(*it)));
            }
    });

    auto* hint = new QLabel(
        "Drag over a chip's pixels on the picture to draw a region; click one to select it, "
        "Delete removes it, a double-click renames it.",
        this);
    hint->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(hint);
    auto* tables = new QHBoxLayout;
    tables->addWidget(m_table, 1);
    tables->addWidget(m_fits, 3);
    layout->addLayout(tables, 1);
    layout->addWidget(m_plot, 2);
    layout->addWidget(m_readOut);

    // The feed emits on the session's thread. Qt's automatic connections queue the calls to the
    // panel's thread in the order they were emitted, so the slots need no lock and a new set
    // arrives before the readings measured with it.
    RegionFeed& feed = worker.Regions();
    connect(&feed, &RegionFeed::regionsChanged, this, &RegionsPanel::OnRegions);
    connect(&feed, &RegionFeed::measured, this, &RegionsPanel::OnReadings);
    // Kept as well as drawn, because Redraw clears the plot and has to put the lines back.
    connect(m_fits, &FitTable::shown, this, [this](const RegionFitsReading& fits) {
        m_lines = fits;
        DrawFits();
    });
    // Remembered for the grid dialog, which is given the frame size at the moment it opens.
    connect(&worker.Sink(), &QtUiSink::imageControlsChanged, this,
            [this](const ImageControls& c) { m_frameSize = FrameWidthFor(c.m_nFrameSize); });
    connect(&feed, &RegionFeed::restarted, this, &RegionsPanel::Restart);
    connect(&picture, &ImageView::regionDrawn, this, &RegionsPanel::OnDrawn);
    connect(&picture, &ImageView::regionRenameAsked, this, &RegionsPanel::Rename);
    connect(&picture, &ImageView::regionRemoveAsked, this, &RegionsPanel::Remove);
    // The counterpart of the table's selection handler. Selecting a row that is already selected
    // raises no new selection change, which keeps table and picture from answering each other
    // without end.
    connect(&picture, &ImageView::regionSelected, this, [this](const QString& name) {
        for (int r = 0; r < m_table->rowCount(); ++r)
            if (m_table->item(r, 0)->text() == name)
                m_table->selectRow(r);
        if (name.isEmpty())
            m_table->clearSelection();
    });
}

void RegionsPanel::AddActions(QMenu& menu) {
    menu.addAction("&Load regions...", this, &RegionsPanel::Load);
    menu.addAction("&Save regions...", this, &RegionsPanel::Save);
    menu.addSeparator();
    menu.addAction("Set background from the &last frame", this, [this] {
        m_worker.PostRegions(
            [](Session& s) { s.SetBackground(Session::BackgroundFrom::LastFrame); });
    });
    menu.addAction("Set background from the series &average", this, [this] {
        m_worker.PostRegions(
            [](Session& s) { s.SetBackground(Session::BackgroundFrom::SeriesAverage); });
    });
}

void RegionsPanel::AddGridAction(QMenu& menu) {
    menu.addAction("&Grid...", this, &RegionsPanel::AskForGrid);
}

void RegionsPanel::AskForGrid() {
    // The dialog calls back with trial sets, which are shown on the picture alone: neither m_set,
    // the table nor the session changes until the grid is accepted.
    GridDialog dialog(
        m_set, m_frameSize, [this](RegionSetPtr preview) { Preview(preview); }, this);
    const bool accepted = m_prompts.Run(dialog);
    // The set the session leaves in use comes back through the feed.
    Preview(m_set);
    if (!accepted)
        return;
    // The grid is captured by value, since the dialog is gone when this method returns and the
    // session may run the action later.
    m_worker.PostRegions([grid = dialog.Grid()](Session& s) { s.AddRegionGrid(grid); });
}

// The assignment happens on a copy of m_colours, so a grid that is cancelled uses up no colour.
// With regions in slots 0 and 1, two previewed ones get 2 and 3, the slots OnRegions will give
// them too. A null set gives empty lists.
void RegionsPanel::Preview(const RegionSetPtr& set) {
    // In the colours the regions will have once in use.
    RegionColours colours = m_colours;
    std::vector<QString> names;
    for (size_t i = 0; set && i < set->regions.size(); ++i)
        names.push_back(QString::fromStdString(set->regions[i].name));
    colours.Keep(names);
    std::vector<QColor> shown;
    for (const QString& name : names)
        shown.push_back(colours.Of(name));
    m_picture.SetRegions(set, shown);
}

void RegionsPanel::Load() {
    const QString path = m_prompts.OpenPath(this, "Load regions", kRegionFilters);
    if (path.isEmpty())
        return;
    // The session reads the file on its own thread; a set that comes into use this way reaches the
    // panel through OnRegions like any other.
    m_worker.PostRegions(
        [p = path.toStdString()](Session& s) { s.LoadRegions(std::filesystem::path(p)); });
}

void RegionsPanel::Save() {
    const QString path = m_prompts.SavePath(this, {"Save regions", kRegionFilters, "json"});
    if (path.isEmpty())
        return;
    // Only the path goes over: the session writes the set it holds, not m_set, which can lag
    // behind it.
    m_worker.PostRegions(
        [p = path.toStdString()](Session& s) { s.SaveRegions(std::filesystem::path(p)); });
}

// Hands over a whole set in place of the one in use. The table, the picture and m_set stay as they
// are until the session's answer arrives in OnRegions.
void RegionsPanel::Apply(RegionSet set) {
    m_worker.PostRegions([set = std::move(set)](Session& s) mutable { s.SetRegions(set); });
}

void RegionsPanel::OnDrawn(int chip, int width, const QRect& pixels) {
    RegionSet set = m_set ? *m_set : RegionSet{};
    // The first region decides the frame size of the set; later ones drawn on the other size are
    // converted to it below.
    if (set.regions.empty())
        set.frameSize = width;
    Region region;
    region.name = FreeName(set);
    region.chip = chip;
    // A RegionRect is given as row, column, rows, columns, so y comes before x and height before
    // width.
    const RegionRect drawn{pixels.y(), pixels.x(), pixels.height(), pixels.width()};
    region.rect = drawn;
    region.pixels = RectPixels(drawn);
    if (width != set.frameSize) {
        // Drawn on the other frame size: kept as what it covers on the set's, a rectangle
        // doubled from 12x12, the whole 2x2 blocks it holds from 24x24.
        region.pixels = RegionPixelsOn(region, width, set.frameSize);
        // The rectangle counts pixels of the frame it was drawn on, so it cannot stay. From 12x12
        // it is scaled: row 3, column 4, 2 by 1 pixels becomes row 6, column 8, 4 by 2. From 24x24
        // the region goes on as its list of pixels alone.
        region.rect.reset();
        if (width == 12)
            region.rect = RegionRect{2 * drawn.row, 2 * drawn.col, 2 * drawn.rows, 2 * drawn.cols};
        if (region.pixels.empty()) {
            // A strip one pixel high, for example, holds no whole block. Only the local copy of
            // the set has been touched so far, so returning leaves everything as it was.
            m_prompts.Inform(
                this, MessageBox::Plain("The regions are drawn on 12x12 frames: a region drawn "
                                        "on 24x24 frames must cover a whole 2x2 block of "
                                        "pixels; this one covers none."));
            return;
        }
    }
    set.regions.push_back(std::move(region));
    Apply(std::move(set));
}

void RegionsPanel::Rename(const QString& name) {
    if (!m_set)
        return;
    QDialog dialog(this);
    dialog.setObjectName("regionNameDialog");
    dialog.setWindowTitle("Rename region");
    auto* edit = new QLineEdit(name, &dialog);
    edit->setObjectName("regionName");
    edit->setMaxLength(static_cast<int>(kMaxRegionNameBytes));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow("Name:", edit);
    form->addRow(buttons);
    if (!m_prompts.Run(dialog))
        return;
    // Spaces at either end do not count, so adding only those is no change and posts nothing.
    const QString renamed = edit->text().trimmed();
    if (renamed == name)
        return;
    // Copied after the dialog has closed, so the change is made to the set in use by then and not
    // to the one from before it opened.
    RegionSet set = *m_set;
    for (Region& r : set.regions)
        if (r.name == name.toStdString())
            r.name = renamed.toStdString();
    // The curve so far goes with the new name.
    if (const auto it = m_history.find(name); it != m_history.end()) {
        // Moved before the set is posted: when it comes back, Redraw looks the points up under the
        // new name and would find none.
        m_history[renamed] = std::move(it->second);
        m_history.erase(name);
    }
    // Without this, Keep in OnRegions would drop the old name and treat the new one as a new
    // region. A region in slot 2 would then jump to slot 0 if that one is free.
    m_colours.Rename(name, renamed);
    Apply(std::move(set));
}

void RegionsPanel::Remove(const QString& name) {
    if (!m_set)
        return;
    RegionSet set = *m_set;
    std::erase_if(set.regions, [&name](const Region& r) { return r.name == name.toStdString(); });
    // FreeName can give this name to a later region, which must not inherit the removed one's
    // curve. The colour is given back by Keep once the smaller set arrives.
    m_history.erase(name);
    Apply(std::move(set));
}

// From here on OnRegions writes each set it receives to this file and deletes the file when no
// region is left. A missing file is no error, there is just nothing to bring back.
void RegionsPanel::KeepIn(const QString& path) {
    m_keptIn = path;
    const std::filesystem::path file = path.toStdString();
    if (!std::filesystem::exists(file))
        return;
    // The set read is posted like a drawn one, so it too returns through OnRegions and is written
    // to the same file again. When reading fails the regions in use stay as they are.
    RegionsRead read = LoadRegionsFile(file);
    if (read.set)
        Apply(std::move(*read.set));
    else
        m_readOut->setText(
            QString::fromStdString("The regions of the last run are not back: " + read.error));
}

namespace {

// "Background of chips 1, 2 from the last frame, taken 2026-12-19T18:03:04", or empty when the
// backgrounds are as before.
QString BackgroundLine(const RegionSetPtr& before, const RegionSetPtr& now) {
    // Without a set before, every background present now counts as new.
    if (!now || (before && before->backgrounds == now->backgrounds))
        return {};
    QStringList chips;
    std::string source, time;
    for (size_t j = 0; j < 4; ++j)
        if (const auto& bg = now->backgrounds[j]; bg && (!before || before->backgrounds[j] != bg)) {
            // Chips are numbered from 1 in the text. Only backgrounds that are there now and
            // differ are named: if chip 1 keeps its own and chip 3 gets one, the line speaks of
            // chip 3 alone, and a background that was dropped is not mentioned.
            chips << QString::number(j + 1);
            source = bg->source;
            time = bg->time;
        }
    if (chips.isEmpty())
        return {};
    return QString("Background of chip%1 %2 from the %3, taken %4")
        .arg(chips.size() > 1 ? "s" : "", chips.join(", "), QString::fromStdString(source),
             QString::fromStdString(time));
}

}  // namespace

void RegionsPanel::OnRegions(const RegionSetPtr& set) {
    // Has to come before m_set is replaced, as the line is made from the difference between the
    // old set and the new one.
    if (const QString line = BackgroundLine(m_set, set); !line.isEmpty())
        emit backgroundTaken(line);
    m_set = set;
    if (!m_keptIn.isEmpty()) {
        const std::filesystem::path file = m_keptIn.toStdString();
        // The form of remove that takes an error code does not throw, and a file that is already
        // gone is no failure.
        std::error_code ignored;
        std::string error;
        if (set && !set->regions.empty())
            error = SaveRegionsFile(*set, file);
        else
            std::filesystem::remove(file, ignored);
        if (!error.empty())
            m_readOut->setText(
                QString::fromStdString("The regions will not be back at the next start: " + error));
    }
    const size_t count = set ? set->regions.size() : 0;
    std::vector<QString> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(QString::fromStdString(set->regions[i].name));
    // Must run before the colours are read: it frees the slots of regions that are gone and gives
    // new names theirs, while the others keep the colour they have.
    m_colours.Keep(names);
    std::vector<QColor> colours;
    for (const QString& name : names)
        colours.push_back(m_colours.Of(name));
    m_picture.SetRegions(set, colours);
    m_table->setRowCount(static_cast<int>(count));
    for (size_t i = 0; i < count; ++i) {
        const Region& r = set->regions[i];
        // The table takes ownership of each item and deletes the one it replaces in that cell.
        auto* name = new QTableWidgetItem(QString::fromStdString(r.name));
        name->setForeground(colours[i]);
        m_table->setItem(int(i), 0, name);
        m_table->setItem(int(i), 1, new QTableWidgetItem(QString::number(r.chip)));
        m_table->setItem(int(i), 2, new QTableWidgetItem(QString::number(r.pixels.size())));
        m_table->setItem(int(i), 3, new QTableWidgetItem);
    }
    // Comes last because it writes to the items of column 3, which have to exist for every region
    // by then.
    Redraw();
}

void RegionsPanel::OnReadings(const std::vector<RegionReading>& readings) {
    // Only the new points are added: a long series costs no more per frame than a short one.
    for (const RegionReading& reading : readings) {
        // Recorded even when the name has no curve or row at the moment; Redraw draws the points
        // once the region is in the set.
        m_history[reading.name].push_back(reading);
        const int row = static_cast<int>(Names().indexOf(reading.name));
        if (const auto curve = m_curves.find(reading.name); curve != m_curves.end() && row >= 0)
            Add(row, curve->second, reading);
    }
    FitAxes();
}

// The regions, their colours and their rows stay; points and fits go, because the feed counts the
// run's readings from 0 s again.
void RegionsPanel::Restart() {
    m_history.clear();
    m_lines.reset();
    Redraw();
}

// The combo box is the only place that holds the figure shown. An empty result means the reading
// has no such figure; the curves and the fits' time span leave it out.
std::optional<double> RegionsPanel::Value(const RegionReading& reading) const {
    switch (static_cast<Figure>(m_figure->currentIndex())) {
        case Figure::Mean:
            return reading.mean;
        case Figure::MeanMinusBackground:
            return reading.meanMinusBackground;
        case Figure::Dff0:
            return reading.dff0;
    }
    return std::nullopt;
}

void RegionsPanel::ShowFigure(Figure figure) {
    // Called from the box's own signal, this changes nothing. Called with another figure, it emits
    // that signal and so runs ShowFigure once more within this call; there the index is already
    // set, which ends the recursion.
    m_figure->setCurrentIndex(static_cast<int>(figure));
    FitQuantity quantity = FitQuantity::Mean;
    switch (figure) {
        case Figure::Mean:
            break;
        case Figure::MeanMinusBackground:
            quantity = FitQuantity::MeanMinusBackground;
            break;
        case Figure::Dff0:
            quantity = FitQuantity::Dff0;
            break;
    }
    // The fits drawn are of the figure shown so far; the new one's follow.
    if (m_fits->SetQuantity(quantity))
        m_lines.reset();
    m_plot->SetAxisTitles(m_plot->XAxis().title, ValueTitle(figure));
    // Each reading in m_history holds all three figures, so the curves are rebuilt without asking
    // the session for anything.
    Redraw();
}

std::optional<int> RegionsPanel::Curve(const QString& name) const {
    const auto it = m_curves.find(name);
    if (it == m_curves.end())
        return std::nullopt;
    return it->second;
}

// Read from the table in row order, so a name's index in the list is its row; OnReadings relies on
// that.
QStringList RegionsPanel::Names() const {
    QStringList names;
    for (int r = 0; r < m_table->rowCount(); ++r)
        names << m_table->item(r, 0)->text();
    return names;
}

void RegionsPanel::Redraw() {
    // Plot, curve numbers and bounds are emptied together: AddCurve and Add fill them again below,
    // and a number from before the clearing must not be used after it.
    m_plot->Clear();
    m_curves.clear();
    m_bounds.reset();
    for (size_t i = 0; m_set && i < m_set->regions.size(); ++i) {
        const QString name = QString::fromStdString(m_set->regions[i].name);
        const int curve = m_plot->AddCurve(name, m_colours.Of(name));
        m_curves[name] = curve;
        // A region without readings gets no call of Add, so its old text would otherwise stay, for
        // example after Restart.
        m_table->item(int(i), 3)->setText({});
        for (const RegionReading& reading : m_history[name])
            Add(int(i), curve, reading);
    }
    FitAxes();
    DrawFits();
}

void RegionsPanel::DrawFits() {
    if (!m_lines)
        return;
    constexpr int kSteps = 64;
    for (size_t f = 0; f < m_lines->fits.size(); ++f) {
        // Fits can name a region that has since been removed or renamed; without a curve there is
        // nothing to lay them over.
        const auto curve = m_curves.find(m_lines->names[f]);
        if (curve == m_curves.end())
            continue;
        // An exponential fit is preferred wherever it stands in the list. Failing that, the first
        // one made is taken, and threshold fits are passed over.
        const FitResult* chosen = nullptr;
        for (const FitResult& r : m_lines->fits[f].results)
            if (r.Made() && r.model != FitModel::Threshold &&
                (!chosen || r.model == FitModel::Exponential))
                chosen = &r;
        // Over the curve's points, on the readings' clock.
        std::optional<std::pair<double, double>> span;
        for (const RegionReading& reading : m_history[curve->first])
            if (Value(reading))
                span = span ? std::pair(std::min(span->first, reading.seconds),
                                        std::max(span->second, reading.seconds))
                            : std::pair(reading.seconds, reading.seconds);
        std::vector<QPointF> line;
        // A straight line needs only its two ends. Others are drawn through up to 65 points: over
        // a span of 0 to 32 s they lie 0.5 s apart.
        const int steps = chosen && chosen->model == FitModel::Linear ? 1 : kSteps;
        for (int k = 0; chosen && span && k <= steps; ++k) {
            const double x = span->first + (span->second - span->first) * k / steps;
            // The fit counts time from its own origin: with originSeconds at 2, the point drawn at
            // 5 s is the fit's value at 3 s. Where the fit has no value the point is left out.
            if (const auto y = FittedValue(*chosen, x - m_lines->originSeconds))
                line.emplace_back(x, *y);
        }
        m_plot->SetOverlay(curve->second, line);
    }
}

QString RegionsPanel::Text(const RegionReading& reading) const {
    const auto value = Value(reading);
    if (!value)
        return {};
    const bool dff0 = static_cast<Figure>(m_figure->currentIndex()) == Figure::Dff0;
    // dF/F0 always with four decimals: "0.0000", never "-0" beside "1.5".
    const int decimals = dff0 ? 4 : 1;
    // Values that would round to zero are set to it, which drops their minus sign. With four
    // decimals the limit is 0.00005: -0.00003 becomes "0.0000", while -0.00006 stays "-0.0001".
    const bool zero = std::abs(*value) < 0.5 * std::pow(10.0, -decimals);
    QString text = QString::number(zero ? 0.0 : *value, 'f', decimals);
    if (const std::string noise = F0NoiseText(reading.f0Noise); dff0 && !noise.empty())
        text += QString(" (F0 within the noise: %1)").arg(QString::fromStdString(noise));
    return text;
}

// The table cell follows each reading, even one without a value, which empties it; curve and
// bounds take only readings that have one. Redraw replays the history through here, so the newest
// reading is what remains in the cell.
void RegionsPanel::Add(int row, int curve, const RegionReading& reading) {
    const auto value = Value(reading);
    QTableWidgetItem* latest = m_table->item(row, 3);
    latest->setText(Text(reading));
    const QString noise = QString::fromStdString(F0NoiseText(reading.f0Noise));
    const bool noisy =
        static_cast<Figure>(m_figure->currentIndex()) == Figure::Dff0 && !noise.isEmpty();
    // Colour and tooltip are set every time, as the item is reused and would otherwise keep the
    // mark of an earlier noisy reading.
    latest->setForeground(noisy ? QColor(0xB0, 0x40, 0x00) : palette().text().color());
    latest->setToolTip(noisy ? "dF/F0 is mostly noise here: " + noise : QString());
    if (!value)
        return;
    m_plot->Append(curve, reading.seconds, *value);
    if (!m_bounds)
        m_bounds = Bounds{reading.seconds, reading.seconds, *value, *value};
    // The bounds only grow until Redraw resets them, so the axes can be fitted for a new frame
    // without going through the history.
    m_bounds->left = std::min(m_bounds->left, reading.seconds);
    m_bounds->right = std::max(m_bounds->right, reading.seconds);
    m_bounds->low = std::min(m_bounds->low, *value);
    m_bounds->high = std::max(m_bounds->high, *value);
}

void RegionsPanel::FitAxes() {
    const Bounds b = m_bounds.value_or(Bounds{});
    // Values from 100 to 300 get a margin of 10 and an axis from 90 to 310. A flat curve has no
    // range, so 5% of its value is used, and at least 0.001, or a curve flat at 0 would leave the
    // axis without height.
    const double margin =
        b.high > b.low ? (b.high - b.low) * 0.05 : std::max(1e-3, std::abs(b.high) * 0.05);
    // Ticks on round numbers, as on the kinetic plot; the time from the series' start.
    m_plot->Fit(0.0, b.right > 0.0 ? b.right : 1.0, b.low - margin, b.high + margin);
}

}  // namespace sorvain
