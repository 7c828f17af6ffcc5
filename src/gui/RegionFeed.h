#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "acquisition/RegionFits.h"
#include "acquisition/RegionStatistics.h"

class QTimer;

namespace sorvain {

using RegionSetPtr = std::shared_ptr<const RegionSet>;

// A region's three figures in one chip frame, as the window plots them.
struct RegionReading {
    QString name;
    double seconds = 0.0;  // since the first frame measured since the regions were put in use
    std::optional<double> mean;
    std::optional<double> meanMinusBackground;
    std::optional<double> dff0;
    F0Noise f0Noise;  // why the dF/F0 is not to be trusted, where it is not
};

// The session's fits of the regions in use, as the window shows them.
struct RegionFitsReading {
    std::vector<QString> names;  // of each fit's region
    std::vector<RegionFit> fits;
    // The fits' time 0 on the readings' clock (RegionReading::seconds).
    double originSeconds = 0.0;
};

// A frame listener on the session's thread that hands the window the readings of the regions in
// use, as the session's statistics measured them in every chip frame, the set itself whenever
// it changes, and the regions' fits a few times a second at most while frames arrive.
class RegionFeed : public QObject, public FrameListener {
    Q_OBJECT
  public:
    explicit RegionFeed(QObject* parent);

    // On the session's thread, after an action changed the regions in use.
    void Use(RegionSetPtr set, std::shared_ptr<const RegionStatistics> statistics);
    // On the session's thread, before a run opened from its file is told again: its curves start
    // over.
    void Restart();

    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;

    // On the session's thread: how the fits are made, before the first frame; none stops them.
    void FitWith(std::function<std::vector<RegionFit>()> fit);
    // On the session's thread: the fits are made again soon, as the points or options changed.
    void Refit();

  signals:
    void regionsChanged(const sorvain::RegionSetPtr& set);
    void restarted();
    void measured(const std::vector<sorvain::RegionReading>& readings);
    void fitted(const sorvain::RegionFitsReading& fits);

  private:
    RegionSetPtr m_set;
    std::shared_ptr<const RegionStatistics> m_statistics;
    std::optional<std::chrono::steady_clock::time_point> m_origin;
    std::function<std::vector<RegionFit>()> m_fit;
    // Fitting every region on every frame would hold the captures up: once per interval, longer
    // as the fits take longer.
    QTimer* m_fitDelay;
};

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::RegionSetPtr)
Q_DECLARE_METATYPE(std::vector<sorvain::RegionReading>)
Q_DECLARE_METATYPE(sorvain::RegionFitsReading)
