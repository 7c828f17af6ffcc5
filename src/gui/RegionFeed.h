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
    F0Noise f0Noise;  // why the dF/F0 is not to be trusted, where it is not
};

// A frame listener on the session's thread that hands the window the readings of the regions in
// use, as the session's statistics measured them in every chip frame, and the set itself
// whenever it changes.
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

  signals:
    void regionsChanged(const sorvain::RegionSetPtr& set);
    void restarted();
    void measured(const std::vector<sorvain::RegionReading>& readings);

  private:
    RegionSetPtr m_set;
    std::shared_ptr<const RegionStatistics> m_statistics;
    std::optional<std::chrono::steady_clock::time_point> m_origin;
};

}  // namespace sorvain

Q_DECLARE_METATYPE(sorvain::RegionSetPtr)
Q_DECLARE_METATYPE(std::vector<sorvain::RegionReading>)
