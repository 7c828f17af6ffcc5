#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "acquisition/RegionStatistics.h"

namespace sorvain {

using RegionSetPtr = std::shared_ptr<const RegionSet>;

// A region's three figures in one chip frame, as the window plots them.
struct RegionReading {
    QString name;
    double seconds = 0.0;  // since the first frame measured since the regions were put in use
    std::optional<double> mean;
    std::optional<double> meanMinusBackground;
    std::optional<double> dff0;
};

// A frame listener on the session's thread that measures the regions in use in every chip
// frame and hands their readings to the window, and the set itself whenever it changes.
class RegionFeed : public QObject, public FrameListener {
    Q_OBJECT
  public:
    explicit RegionFeed(QObject* parent);

    // On the session's thread, after an action changed the regions in use.
    void Use(RegionSetPtr set);
    // On the session's thread, before a run opened from its file is told again: its curves and
    // F0 start over.
    void Restart();

    void OnSeriesBegun(const SeriesBegun& event) override;
    void OnFrameFinished(const ChipFrameValue& frame) override;

  signals:
    void regionsChanged(const sorvain::RegionSetPtr& set);
    void restarted();
    void measured(const std::vector<sorvain::RegionReading>& readings);

  private:
    RegionSetPtr m_set;
    std::optional<RegionStatistics> m_statistics;
    std::optional<std::chrono::steady_clock::time_point> m_origin;
};

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::RegionSetPtr)
Q_DECLARE_METATYPE(std::vector<sorvain::RegionReading>)
