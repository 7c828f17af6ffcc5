#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <pybind11/pybind11.h>

#include "python/Instrument.h"

namespace sorvain::python {

// The region lines of one call as a numpy structured array with the regions CSV's columns, NaN
// where the CSV leaves a field empty: pandas.DataFrame takes it as it stands.
pybind11::object RegionTable(const std::vector<RegionLine>& lines);

// The fits of one call, or of a table of region lines, as a numpy structured array with the
// fits CSV's columns, NaN where the CSV leaves a figure empty.
pybind11::object FitTable(const std::vector<RegionFitLine>& lines, const FitOptions& options);

// Instrument.regions: the regions of interest in use of one instrument.
class RegionsView {
  public:
    RegionsView(std::function<std::shared_ptr<Instrument>()> open,
                std::function<void(const Outcome&)> raise)
        : m_open(std::move(open)), m_raise(std::move(raise)) {}

    void Load(const std::string& path);
    void Save(const std::string& path);
    void Add(const std::string& name, int chip, std::optional<std::array<int, 4>> rect,
             std::optional<std::vector<std::array<int, 2>>> pixels);
    void AddGrid(const pybind11::object& chips, int rows, int cols, std::array<int, 2> origin,
                 std::array<int, 2> pitch, std::array<int, 2> size, const std::string& shape);
    void Remove(const std::string& name);
    void SetBackground(const std::string& source);
    void SetF0Frames(int frames);
    void SetFitOptions(const FitOptions& options);
    // The set in use, or a new one drawn at the instrument's frame size.
    RegionSet Current();
    pybind11::list List();

  private:
    void Do(const std::function<Outcome(Instrument&)>& call);

    std::function<std::shared_ptr<Instrument>()> m_open;
    std::function<void(const Outcome&)> m_raise;
};

// The options of sorvain.fit and Regions.set_fit_options, checked; ValueError when refused.
using FitWindow = std::optional<std::pair<std::optional<double>, std::optional<double>>>;
FitOptions FitOptionsOf(const std::vector<std::string>& models, const std::string& quantity,
                        FitWindow window, std::optional<double> threshold, int baselineFrames);

// Adds sorvain.Regions and sorvain.fit to the module.
void BindRegions(pybind11::module_& m);

// Adds sorvain.analyse: a run read back from its data file, measured again.
void BindAnalyse(pybind11::module_& m);

}  // namespace sorvain::python
