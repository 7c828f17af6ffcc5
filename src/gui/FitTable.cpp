/*
 * Lets the user choose which models the session fits and shows the results as table rows. A
 * changed tick or figure goes through Choose, which posts new options to the session by way of the
 * worker; results come back through the region feed's fitted signal into Show. Show rewrites the
 * cells and then emits shown. Copying reads the cells back, so the clipboard holds the text on
 * display.
 */
#include "gui/FitTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "gui/SessionWorker.h"

namespace sorvain {
namespace {

// The index into this array is also the index into m_models and the object names, so all three
// keep one order.
constexpr std::array<FitModel, 3> kModels{FitModel::Linear, FitModel::Exponential,
                                          FitModel::Threshold};
const QStringList kHeader{"Region", "Model", "Parameters", "Standard errors", "R²", "n", "Reason"};

// Six significant digits, or an empty string for a value that is not set.
QString Number(const std::optional<double>& value) {
    return value ? QString::number(*value, 'g', 6) : QString();
}

// "name value unit" for each figure that is set, joined by commas.
QString Figures(std::initializer_list<std::pair<const char*, std::optional<double>>> figures,
                std::initializer_list<const char*> units) {
    QStringList parts;
    auto unit = units.begin();
    for (const auto& [name, value] : figures) {
        if (value)
            parts << QString("%1 %2%3").arg(name, Number(value), *unit);
        // Steps on for an unset figure too, so each unit stays with its name: with slope unset,
        // intercept still takes the second unit. The units list must therefore be as long as the
        // figures list.
        ++unit;
    }
    return parts.join(", ");
}

QString ModelText(FitModel model) {
    switch (model) {
        case FitModel::Linear:
            return "Linear";
        case FitModel::Exponential:
            return "Exponential";
        case FitModel::Threshold:
            return "Threshold time";
    }
    return {};
}

// The parameters and their standard errors as the table writes them.
std::pair<QString, QString> Parameters(const FitResult& r) {
    switch (r.model) {
        case FitModel::Linear:
            return {Figures({{"slope", r.slope}, {"intercept", r.intercept}}, {" /s", ""}),
                    Figures({{"slope", r.slopeSe}, {"intercept", r.interceptSe}}, {" /s", ""})};
        case FitModel::Exponential:
            return {Figures({{"k", r.rate},
                             {"plateau", r.plateau},
                             {"start", r.start},
                             {"half-time", r.halfTime}},
                            {" /s", "", "", " s"}),
                    Figures({{"k", r.rateSe},
                             {"plateau", r.plateauSe},
                             {"start", r.startSe},
                             {"half-time", r.halfTimeSe}},
                            {" /s", "", "", " s"})};
        // This model gives no standard errors, so the second text is empty.
        case FitModel::Threshold:
            return {Figures({{"threshold", r.threshold}, {"crossed at", r.crossing}}, {"", " s"}),
                    {}};
    }
    return {};
}

}  // namespace

FitTable::FitTable(SessionWorker& worker, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_choices(new QWidget(this)),
      m_table(new QTableWidget(0, int(kHeader.size()), this)) {
    setObjectName("fitPanel");
    auto* ticks = new QHBoxLayout(m_choices);
    ticks->setContentsMargins(0, 0, 0, 0);
    ticks->addWidget(new QLabel("Fit:", m_choices));
    const std::array<const char*, 3> names{"fitLinear", "fitExponential", "fitThreshold"};
    for (size_t i = 0; i < kModels.size(); ++i) {
        m_models[i] = new QCheckBox(ModelText(kModels[i]), m_choices);
        m_models[i]->setObjectName(names[i]);
        // Ticked before the connect below, so building the table posts no fit options.
        m_models[i]->setChecked(true);
        ticks->addWidget(m_models[i]);
        connect(m_models[i], &QCheckBox::toggled, this, [this, i](bool on) {
            // At least one model is fitted.
            if (!on && std::none_of(m_models.begin(), m_models.end(),
                                    [](const QCheckBox* b) { return b->isChecked(); })) {
                // Ticking the box again emits toggled, which enters this handler a second time
                // with on set and calls Choose there. The return keeps the outer call from posting
                // the same options twice.
                m_models[i]->setChecked(true);
                return;
            }
            Choose();
        });
    }

    m_table->setObjectName("fitTable");
    m_table->setHorizontalHeaderLabels(kHeader);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Many regions make many rows: as tight as the text allows.
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_table->setToolTip("Right-click copies the table");
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Copy();
        QToolTip::showText(m_table->viewport()->mapToGlobal(at), "Fit table copied", m_table);
    });

    // Only the table goes into this layout; the row of ticks is handed out through Choices for the
    // page to place.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);

    connect(&worker.Regions(), &RegionFeed::fitted, this, &FitTable::Show);
}

bool FitTable::SetQuantity(FitQuantity quantity) {
    if (quantity == m_quantity)
        return false;
    m_quantity = quantity;
    Choose();
    return true;
}

void FitTable::Choose() {
    FitOptions options;
    // Cleared first, so that no model FitOptions may start with joins the ticked ones.
    options.models.clear();
    for (size_t i = 0; i < kModels.size(); ++i)
        if (m_models[i]->isChecked())
            options.models.push_back(kModels[i]);
    options.quantity = m_quantity;
    RegionFeed& feed = m_worker.Regions();
    // The options are captured by value because this function's own copy is gone once it returns.
    // The feed is captured by reference and has to outlive the posted work. A refit is asked for
    // only when SetFitOptions returns true.
    m_worker.Post([options, &feed](Session& s) {
        if (s.SetFitOptions(options))
            feed.Refit();
    });
}

// Each region adds one row per result, so two regions with three models each make six rows. The
// names run parallel to the fits and are looked up with the same index.
void FitTable::Show(const RegionFitsReading& fits) {
    m_shown = fits;
    int rows = 0;
    for (const RegionFit& fit : fits.fits)
        rows += static_cast<int>(fit.results.size());
    m_table->setRowCount(rows);
    auto set = [this](int row, int column, const QString& text) {
        // Items are made once and then reused, and equal text is not set again, so a new reading
        // touches only the cells that changed.
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item)
            m_table->setItem(row, column, item = new QTableWidgetItem);
        if (item->text() != text)
            item->setText(text);
    };
    int row = 0;
    for (size_t f = 0; f < fits.fits.size(); ++f)
        for (const FitResult& result : fits.fits[f].results) {
            const auto [parameters, errors] = Parameters(result);
            set(row, 0, fits.names[f]);
            set(row, 1, ModelText(result.model));
            set(row, 2, parameters);
            set(row, 3, errors);
            set(row, 4, Number(result.rSquared));
            set(row, 5, QString::number(result.points));
            set(row, 6, QString::fromStdString(result.reason));
            ++row;
        }
    // Emitted after the cells are filled, so a receiver that calls Text gets the new rows.
    emit shown(m_shown);
}

// A cell without an item counts as empty text, which keeps the same number of tabs on every line.
QString FitTable::Text() const {
    QString text = kHeader.join('\t') + '\n';
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_table->columnCount(); ++c)
            cells << (m_table->item(r, c) ? m_table->item(r, c)->text() : QString());
        text += cells.join('\t') + '\n';
    }
    return text;
}

void FitTable::Copy() {
    QApplication::clipboard()->setText(Text());
}

}  // namespace sorvain
