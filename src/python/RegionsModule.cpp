/*
 * Gives Python the regions of an instrument, the fits of region tables and the re-analysis of
 * recorded runs. An edit of the regions copies the whole set in use, changes and checks the copy,
 * and hands it back in one call, so a refused edit leaves the instrument as it was. Results are
 * collected as plain C++ lines first and turned into numpy structured arrays at the end.
 * Instrument calls, fits and file work run with the GIL released, so Python objects are read
 * before that and made after it.
 */
#include "python/RegionsModule.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "acquisition/RegionGrid.h"
#include "acquisition/RegionsFile.h"
#include "frontend/Version.h"
#include "output/OutputSet.h"
#include "output/RunInfo.h"
#include "output/RunPlayback.h"
#include "python/ClassGuards.h"

namespace sorvain::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// For an optional double this plain function is preferred to the template below, which takes the
// other number types.
double OrNan(const std::optional<double>& value) {
    return value.value_or(std::nan(""));
}

// Counts come out as double because an integer column has no NaN to stand for a missing value.
template <typename Integer>
double OrNan(const std::optional<Integer>& value) {
    return value ? static_cast<double>(*value) : std::nan("");
}

}  // namespace

// numpy fills a structured array by position, so the values of each tuple and the field() calls
// below must keep the same order and number, 17 of each. With no lines the result has zero rows
// but still all its columns.
py::object RegionTable(const std::vector<RegionLine>& lines) {
    py::list rows;
    for (const RegionLine& l : lines) {
        const RegionMeasure& m = l.measure;
        // The pixel count is a plain number without an empty state, so an incomplete measure has
        // it replaced by NaN here; the optional figures bring their own emptiness to OrNan.
        rows.append(py::make_tuple(
            l.frame, IsoTime(l.wall), l.elapsedMs, l.chip, l.region, m.complete ? 1 : 0,
            m.complete ? static_cast<double>(m.pixels) : std::nan(""), OrNan(m.mean), OrNan(m.sd),
            OrNan(m.min), OrNan(m.max), OrNan(m.saturated), OrNan(m.background),
            OrNan(m.meanMinusBackground), OrNan(m.dff0), OrNan(m.f0), F0NoiseText(m.f0Noise)));
    }
    // Numbers the CSV may leave empty are floats, NaN where it does, as pandas reads the CSV.
    py::list dtype;
    auto field = [&dtype](const char* name, const char* type) {
        dtype.append(py::make_tuple(name, type));
    };
    field("frame", "i4");
    // The U widths are upper limits in characters: numpy cuts a longer string to fit, so a new
    // text column needs a width for its longest value.
    field("time", "U40");
    field("elapsed_ms", "i8");
    field("chip", "i4");
    field("region", "U100");
    field("complete", "i1");
    for (const char* name : {"n", "mean", "sd", "min", "max", "saturated", "background",
                             "mean_minus_background", "dff0", "f0"})
        field(name, "f8");
    field("f0_noise", "U60");
    return py::module_::import("numpy").attr("array")(rows, "dtype"_a = dtype);
}

// The quantity and window belong to the call and not to a single result, so they are repeated on
// each row from options; the caller has to pass the options that the columns should show. As in
// RegionTable, the 24 values of a row and the 24 fields are matched by position alone.
py::object FitTable(const std::vector<RegionFitLine>& lines, const FitOptions& options) {
    py::list rows;
    for (const RegionFitLine& l : lines) {
        const FitResult& r = l.result;
        // A fit that was not made still gets its row: converged is 0, reason holds the text of the
        // result, and each figure left empty becomes NaN.
        rows.append(py::make_tuple(
            l.region, l.chip, FitModelName(r.model), FitQuantityName(options.quantity),
            OrNan(options.windowStart), OrNan(options.windowEnd), r.points, r.Made() ? 1 : 0,
            r.reason, OrNan(r.slope), OrNan(r.slopeSe), OrNan(r.intercept), OrNan(r.interceptSe),
            OrNan(r.rate), OrNan(r.rateSe), OrNan(r.plateau), OrNan(r.plateauSe), OrNan(r.start),
            OrNan(r.startSe), OrNan(r.halfTime), OrNan(r.halfTimeSe), OrNan(r.rSquared),
            OrNan(r.threshold), OrNan(r.crossing)));
    }
    py::list dtype;
    auto field = [&dtype](const char* name, const char* type) {
        dtype.append(py::make_tuple(name, type));
    };
    field("region", "U100");
    field("chip", "i4");
    field("model", "U20");
    field("quantity", "U30");
    field("window_start_s", "f8");
    field("window_end_s", "f8");
    field("n", "i4");
    field("converged", "i1");
    field("reason", "U20");
    for (const char* name : {"slope", "slope_se", "intercept", "intercept_se", "rate_per_s",
                             "rate_se", "plateau", "plateau_se", "start", "start_se", "half_time_s",
                             "half_time_se", "r_squared", "threshold", "threshold_time_s"})
        field(name, "f8");
    return py::module_::import("numpy").attr("array")(rows, "dtype"_a = dtype);
}

// Turns the Python arguments into checked options for both fit() and set_fit_options(), so the two
// refuse the same things with the same messages. Names are looked up one by one, then
// FitOptionsProblem judges the whole; an empty text from it means the options hold.
FitOptions FitOptionsOf(const std::vector<std::string>& models, const std::string& quantity,
                        FitWindow window, std::optional<double> threshold, int baselineFrames) {
    FitOptions options;
    // The defaults go first, or the models asked for would be added to them instead of replacing
    // them.
    options.models.clear();
    for (const std::string& name : models) {
        const auto model = FitModelNamed(name);
        if (!model)
            throw py::value_error("models take \"linear\", \"exponential\" and \"threshold\"");
        options.models.push_back(*model);
    }
    const auto figure = FitQuantityNamed(quantity);
    if (!figure)
        throw py::value_error("quantity takes \"mean\", \"mean_minus_background\" or \"dff0\"");
    options.quantity = *figure;
    // Without a window both ends keep their defaults. With one, each end is passed on as it is, so
    // window=(None, 30) sets an end of 30 and leaves the start open.
    if (window) {
        options.windowStart = window->first;
        options.windowEnd = window->second;
    }
    options.threshold = threshold;
    options.baselineFrames = baselineFrames;
    if (const std::string problem = FitOptionsProblem(options); !problem.empty())
        throw py::value_error(problem);
    return options;
}

namespace {

// sorvain.fit: the same fits as the fits CSV, of any table with the regions CSV's columns.
py::object Fit(const py::object& table, const std::vector<std::string>& models,
               const std::string& quantity, FitWindow window, std::optional<double> threshold,
               int baselineFrames) {
    const FitOptions options = FitOptionsOf(models, quantity, window, threshold, baselineFrames);
    // Contiguous copies: a field of a structured array has a stride of the whole record.
    constexpr int kFlags = py::array::c_style | py::array::forcecast;
    using Column = py::array_t<double, kFlags>;
    const auto elapsed = py::array_t<int64_t, kFlags>(table["elapsed_ms"]);
    // Read as double so that integer, boolean and float columns all compare alike with 1.0 below;
    // 0 and NaN both count as not complete.
    const auto complete = Column(table["complete"]);
    const auto chips = py::array_t<int, kFlags>(table["chip"]);
    // The column is looked up by the name of the quantity, so the table needs only the figure that
    // is fitted and not the others.
    const auto figures = Column(table[py::str(FitQuantityName(options.quantity))]);
    std::vector<std::string> names;
    // Each name goes through str(), since pandas reads a column of purely numeric names as
    // numbers: a region 12 becomes "12".
    for (const py::handle name : table["region"])
        names.push_back(py::str(name));
    const auto n = static_cast<py::ssize_t>(names.size());
    // The region column sets the row count. Checking the others here gives one clear error before
    // the loop indexes them all with the same i.
    if (elapsed.size() != n || complete.size() != n || chips.size() != n || figures.size() != n)
        throw py::value_error("the table's columns differ in length");
    // Regions in the order they first appear, each with its points in the table's order.
    std::vector<RegionFitLine> lines;
    // order and points run in parallel and indexOf maps a name to its place in both. For rows
    // named A, B, A the places are 0, 1, 0, so points[0] gets rows 0 and 2 and points[1] gets row
    // 1.
    std::vector<std::pair<std::string, int>> order;
    std::unordered_map<std::string, size_t> indexOf;
    std::vector<FitPoints> points;
    for (py::ssize_t i = 0; i < n; ++i) {
        const std::string& name = names[static_cast<size_t>(i)];
        // try_emplace inserts only a name not seen before, with the current length of order as its
        // index, so order and points must both grow by one whenever added is true. The name alone
        // is the key, and the chip is that of the region's first row.
        const auto [found, added] = indexOf.try_emplace(name, order.size());
        if (added) {
            order.emplace_back(name, chips.at(i));
            points.emplace_back();
        }
        AddFitPoint(points[found->second], elapsed.at(i), complete.at(i) == 1.0, figures.at(i),
                    options);
    }
    {
        // From here to the end of the block only C++ values are touched; the numpy columns have
        // been read in full. The block ends before FitTable, which makes Python objects and needs
        // the GIL again.
        py::gil_scoped_release release;
        for (size_t r = 0; r < order.size(); ++r)
            for (const FitResult& result : FitPointsWith(points[r], options))
                lines.push_back({order[r].first, order[r].second, result});
    }
    return FitTable(lines, options);
}

}  // namespace

// The common path of the calls that change or save something. call runs without the GIL and must
// not touch Python objects; the outcome is kept outside the block so that m_raise gets it with the
// GIL held again. The local shared_ptr keeps the instrument alive while other Python threads run.
void RegionsView::Do(const std::function<Outcome(Instrument&)>& call) {
    const std::shared_ptr<Instrument> instrument = m_open();
    Outcome outcome;
    {
        py::gil_scoped_release release;
        outcome = call(*instrument);
    }
    m_raise(outcome);
}

// Returns a copy that the caller may change freely; nothing reaches the instrument until
// SetRegions. To be called with the GIL held, as it is released here.
RegionSet RegionsView::Current() {
    const std::shared_ptr<Instrument> instrument = m_open();
    py::gil_scoped_release release;
    if (const auto set = instrument->Regions())
        return *set;
    // With no regions in use the result is an empty set in the frame size of the current settings,
    // so that a first add() or add_grid() has a size to be checked against.
    RegionSet set;
    set.frameSize = FrameWidthFor(instrument->Snapshot().settings.g_nFrameSize);
    return set;
}

// Capturing path by reference is enough here and in Save, because Do returns only after the call
// has run.
void RegionsView::Load(const std::string& path) {
    Do([&](Instrument& i) { return i.LoadRegions(path); });
}

void RegionsView::Save(const std::string& path) {
    Do([&](Instrument& i) { return i.SaveRegions(path); });
}

// Builds one region, checks it against the frame size of the current set and then against the
// names in use, and only then sends the enlarged set. A ValueError at any step leaves the regions
// in use untouched.
void RegionsView::Add(const std::string& name, int chip, std::optional<std::array<int, 4>> rect,
                      std::optional<std::vector<std::array<int, 2>>> pixels) {
    // The two sides are equal both when neither is given and when both are, so one comparison
    // refuses the two cases.
    if (rect.has_value() == pixels.has_value())
        throw py::value_error("add() takes either rect=(row, col, rows, cols) or pixels");
    RegionSet set = Current();
    Region region;
    region.name = name;
    region.chip = chip;
    if (rect) {
        // A rectangle is stored both as rect and as its pixels; a region given by pixels leaves
        // rect empty, which list() shows as None.
        region.rect = RegionRect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
        region.pixels = RectPixels(*region.rect);
    } else {
        for (const auto& p : *pixels)
            region.pixels.push_back({p[0], p[1]});
        // The same pixels given in another order make the same region. Sorting drops nothing: a
        // pixel given twice stays twice, side by side.
        std::sort(region.pixels.begin(), region.pixels.end());
    }
    // The problem text is the end of a sentence that starts with the region's name, and an empty
    // text means there is none.
    if (const std::string problem = RegionProblem(region, set.frameSize); !problem.empty())
        throw py::value_error("region \"" + name + "\" " + problem);
    // Names are compared exactly, so "a1" and "A1" are two regions.
    for (const Region& r : set.regions)
        if (r.name == name)
            throw py::value_error("a region is named \"" + name + "\" already");
    set.regions.push_back(std::move(region));
    // The lambda moves set away, which holds only as long as Do runs its call exactly once.
    Do([&](Instrument& i) { return i.SetRegions(std::move(set)); });
}

// Lays the whole grid or none of it: the regions are added to a local copy, and the instrument
// gets it in a single SetRegions after the last name has been checked. A clash at the fifth region
// therefore leaves no trace of the first four.
void RegionsView::AddGrid(const py::object& chips, int rows, int cols, std::array<int, 2> origin,
                          std::array<int, 2> pitch, std::array<int, 2> size,
                          const std::string& shape) {
    if (shape != "rect" && shape != "circle")
        throw py::value_error("shape takes \"rect\" or \"circle\"");
    RegionGrid grid;
    // A single number stands for a list of one, so chips=2 becomes {2}.
    grid.chips = py::isinstance<py::int_>(chips) ? std::vector<int>{chips.cast<int>()}
                                                 : chips.cast<std::vector<int>>();
    grid.rows = rows;
    grid.cols = cols;
    grid.origin = {origin[0], origin[1]};
    grid.pitch = {pitch[0], pitch[1]};
    grid.size = {size[0], size[1]};
    grid.circle = shape == "circle";
    RegionSet set = Current();
    std::string problem;
    // LayRegionGrid reports through problem, so its regions are used only if that text is still
    // empty.
    std::vector<Region> regions = LayRegionGrid(grid, set.frameSize, problem);
    if (!problem.empty())
        throw py::value_error("the grid cannot be laid: " + problem);
    // The set grows while the loop runs, so each new name is compared with the earlier ones of the
    // grid as well as with those in use. The region is moved only after that, as the message still
    // needs its name.
    for (Region& region : regions) {
        for (const Region& r : set.regions)
            if (r.name == region.name)
                throw py::value_error("a region is named \"" + region.name + "\" already");
        set.regions.push_back(std::move(region));
    }
    Do([&](Instrument& i) { return i.SetRegions(std::move(set)); });
}

// Only the region is taken out of the copy; the backgrounds and the F0 frames of the set go back
// unchanged. An unknown name becomes a KeyError in Python.
void RegionsView::Remove(const std::string& name) {
    RegionSet set = Current();
    const auto found = std::find_if(set.regions.begin(), set.regions.end(),
                                    [&name](const Region& r) { return r.name == name; });
    if (found == set.regions.end())
        throw py::key_error("no region is named \"" + name + "\"");
    set.regions.erase(found);
    Do([&](Instrument& i) { return i.SetRegions(std::move(set)); });
}

void RegionsView::SetBackground(const std::string& source) {
    if (source != "last frame" && source != "series average")
        throw py::value_error("set_background takes \"last frame\" or \"series average\"");
    // The text is one of the two by now, so a single bool carries it: true for "series average",
    // false for "last frame".
    Do([&](Instrument& i) { return i.SetBackground(source == "series average"); });
}

void RegionsView::SetF0Frames(int frames) {
    if (frames < 1 || frames > kMaxF0Frames)
        throw py::value_error("f0_frames takes a number from 1 to " + std::to_string(kMaxF0Frames));
    // The number is part of the region set, so the whole set is sent again to change it. The range
    // is checked first, and a bad number never reaches the instrument.
    RegionSet set = Current();
    set.f0Frames = frames;
    Do([&](Instrument& i) { return i.SetRegions(std::move(set)); });
}

void RegionsView::SetFitOptions(const FitOptions& options) {
    Do([&](Instrument& i) { return i.SetFitOptions(options); });
}

py::list RegionsView::List() {
    py::list out;
    // The loop may run over a member of a temporary because binding to regions keeps the whole
    // returned set alive until the loop ends. The dicts are copies; changing them in Python
    // changes no region.
    for (const Region& r : Current().regions) {
        py::dict d;
        d["name"] = r.name;
        d["chip"] = r.chip;
        // Both branches are wrapped in py::object because the conditional operator needs one
        // common type for a tuple and None.
        d["rect"] =
            r.rect
                ? py::object(py::make_tuple(r.rect->row, r.rect->col, r.rect->rows, r.rect->cols))
                : py::object(py::none());
        py::list pixels;
        for (const RegionPixel& p : r.pixels)
            pixels.append(py::make_tuple(p.row, p.col));
        d["pixels"] = pixels;
        out.append(d);
    }
    return out;
}

// The names given with _a are matched to the C++ parameters by position, so both lists must change
// together. The conversions of pybind11/stl.h check fixed sizes: a rect of three numbers fails as
// a TypeError before Add runs.
void BindRegions(py::module_& m) {
    py::class_<RegionsView> regions(m, "Regions", R"(The regions of interest of an instrument.

A region is a named rectangle or set of pixels on one chip, in the pixel coordinates (row,
column from 0) of the frame size the set is drawn in; frames of the other size are measured on
the region mapped to theirs. While regions are in use, every capture() and kinetic() gives
their figures in last_metadata['regions'], and the data files list them.)");
    MadeByInstrumentOnly(regions);
    regions
        .def("load", &RegionsView::Load, "path"_a,
             "Use the regions of a regions file (JSON); a file refused raises InstrumentError "
             "with the reason, and the regions in use are kept.")
        .def("save", &RegionsView::Save, "path"_a,
             "Write the regions in use, with their backgrounds, to a regions file atomically.")
        .def("add", &RegionsView::Add, "name"_a, "chip"_a, py::kw_only(), "rect"_a = py::none(),
             "pixels"_a = py::none(),
             R"(Add a region: rect=(row, col, rows, cols) or pixels=[(row, col), ...] on chip 1..4.
ValueError for a region outside the frame, a name in use or one that is empty.)")
        .def("add_grid", &RegionsView::AddGrid, "chips"_a, "rows"_a, "cols"_a, py::kw_only(),
             "origin"_a, "pitch"_a, "size"_a, "shape"_a = "rect",
             R"(Add a grid of rows x cols regions on a chip or a list of chips: the first with
its top-left pixel at origin=(row, col), each next one pitch=(rows, cols) pixels further, each a
size=(rows, cols) box (shape="rect") or the pixels within the circle inscribed in it
(shape="circle"). Named "A1", "A2", ... "B1" by row letter and column number, after the chip
and a colon ("2:A1") for several chips. ValueError when the grid leaves the frame or a name is
in use.)")
        .def("remove", &RegionsView::Remove, "name"_a, "Remove the region of that name.")
        .def(
            "set_fit_options",
            [](RegionsView& self, const std::vector<std::string>& models,
               const std::string& quantity, FitWindow window, std::optional<double> threshold,
               int baselineFrames) {
                // FitOptionsOf throws before the instrument is called, so refused options leave
                // the earlier ones in force.
                self.SetFitOptions(
                    FitOptionsOf(models, quantity, window, threshold, baselineFrames));
            },
            py::kw_only(),
            "models"_a = std::vector<std::string>{"linear", "exponential", "threshold"},
            "quantity"_a = "mean", "window"_a = py::none(), "threshold"_a = py::none(),
            "baseline_frames"_a = kDefaultBaselineFrames,
            "What last_metadata['fits'] of the calls that follow is made of, with the options "
            "of sorvain.fit.")
        .def("set_background", &RegionsView::SetBackground, "source"_a = "last frame",
             R"(Take every chip's background that can be taken: from its last complete frame
("last frame") or the mean of the last series' complete frames ("series average").)")
        .def("list", &RegionsView::List,
             "One dict per region: 'name', 'chip', 'rect' ((row, col, rows, cols) or None) "
             "and 'pixels'.")
        .def("__len__", [](RegionsView& self) { return self.Current().regions.size(); })
        .def_property_readonly(
            "frame_size", [](RegionsView& self) { return self.Current().frameSize; },
            "The frame size (12 or 24) the regions are drawn in.")
        .def_property(
            "f0_frames", [](RegionsView& self) { return self.Current().f0Frames; },
            &RegionsView::SetF0Frames,
            "Complete frames whose mean is F0 of dF/F0 (default 5): a series' first ones; "
            "outside a series, the first since the regions were put in use.")
        .def_property_readonly(
            "background_chips",
            [](RegionsView& self) {
                std::vector<int> chips;
                // One copy serves all four chips, so the answer describes a single state of the
                // set.
                const RegionSet set = self.Current();
                for (int chip = 1; chip <= 4; ++chip)
                    if (set.backgrounds[static_cast<size_t>(chip - 1)])
                        chips.push_back(chip);
                return chips;
            },
            "The chips that have a background.");
    // The defaults repeat those of set_fit_options and have to stay equal to them, or fit() and
    // last_metadata['fits'] would differ for the same data.
    m.def("fit", &Fit, "regions"_a, py::kw_only(),
          "models"_a = std::vector<std::string>{"linear", "exponential", "threshold"},
          "quantity"_a = "mean", "window"_a = py::none(), "threshold"_a = py::none(),
          "baseline_frames"_a = kDefaultBaselineFrames,
          R"(Fit each region of a table with the regions CSV's columns: last_metadata['regions']
of a live run, or a regions CSV read with pandas (comment='#'). The same fits as the fits CSV
(sorvain-cli --fits-csv) with the same options: models of "linear", "exponential" and
"threshold"; quantity "mean", "mean_minus_background" or "dff0"; window=(start, end) in seconds
since the run's start, either may be None, time counted from its start; threshold, or None for
the mean plus 10 sample SDs of the first baseline_frames points. Returns a numpy structured
array with the fits CSV's columns, one row per region and model, NaN where the CSV is empty.)");
}

namespace {

// The messages of a re-analysis' outputs, for the exception that reports them.
class Messages : public MessageSink {
  public:
    void SetDeviceStatus(const std::string&) override {}
    void ShowMessage(const MessageBox& box) override {
        // The newline goes only between texts, so "a" and "b" give "a\nb" and a single message
        // stands alone.
        texts += (texts.empty() ? "" : "\n") + box.text;
    }
    std::string texts;
};

// Holds nothing of Python, so AnalyseFile can fill it without the GIL and Analyse can turn it into
// Python objects afterwards.
struct Analysed {
    std::string refused;  // the file or regions refused; nothing else was done
    std::string failures;
    std::vector<RegionLine> lines;
    std::vector<RegionFitLine> fits;
    std::vector<std::string> written;
    std::vector<std::string> provenance;
};

// Plays a recorded run through the same kind of listeners as a live one. It runs without the GIL
// and hands back refusals and output failures as text. Without regions there are no statistics,
// and lines and fits stay empty.
Analysed AnalyseFile(const std::string& path, std::shared_ptr<const RegionSet> regions,
                     const std::vector<OutputRequest>& outputs) {
    // Measured once per frame, before the outputs and the collector read the figures.
    std::shared_ptr<RegionStatistics> statistics;
    if (regions)
        statistics = std::make_shared<RegionStatistics>(regions);
    Analysed out;
    const RunRead read = ReadRunFile(path);
    // Leaving here, before any output is opened, means that a refused run file causes no writing.
    if (!read.run) {
        out.refused = read.error;
        return out;
    }
    OutputRun run = AnalysisRun(*read.run, kSorvainVersion, regions);
    run.regionStatistics = statistics;
    Messages messages;
    int32_t failures = 0;
    // messages and failures are declared before the set that uses them, so they outlive it.
    OutputSet set(messages, failures);
    set.Open(outputs, run);
    RegionCollector collector;
    // Time counts from the recorded start of the run, not from now, so elapsed_ms is relative to
    // that start.
    collector.Begin(statistics, run.start);
    std::vector<FrameListener*> listeners{&set, &collector};
    // The statistics go to the front because the collector reads Latest() when a frame finishes;
    // behind it, they would still hold the figures of the frame before.
    if (statistics)
        listeners.insert(listeners.begin(), statistics.get());
    PlayRun(*read.run, listeners);
    // Closing comes before Written() and the failure count are read, so that whatever happens on
    // closing is included.
    set.Close();
    // Fits must come first: Take resets the collector's statistics, after which Fits returns
    // nothing.
    out.fits = collector.Fits(run.fits);
    out.lines = collector.Take();
    for (const auto& written : set.Written())
        out.written.push_back(written.string());
    out.provenance = RunInfoLines(run.info, run.request, run.settings, run.start.wall);
    // Messages alone are no failure; their text is passed on only if the count says that something
    // failed.
    if (failures > 0)
        out.failures = messages.texts;
    return out;
}

// Works in three steps: the arguments become C++ values, AnalyseFile runs without the GIL, and its
// result becomes exceptions or Python objects.
py::dict Analyse(const py::object& path, const py::object& regions,
                 const std::optional<std::string>& csv, const std::optional<std::string>& tiff,
                 const std::optional<std::string>& regionsCsv,
                 const std::optional<std::string>& fitsCsv) {
    // os.fspath takes both a str and a pathlib.Path, and raises a TypeError for an object that is
    // no path.
    const auto fspath = py::module_::import("os").attr("fspath");
    const std::string file = py::str(fspath(path));
    std::shared_ptr<const RegionSet> set;
    if (py::isinstance<RegionsView>(regions)) {
        // A copy of the instrument's regions at this moment; later edits do not reach the running
        // analysis.
        set = std::make_shared<const RegionSet>(regions.cast<RegionsView&>().Current());
    } else if (!regions.is_none()) {
        RegionsRead read = LoadRegionsFile(std::string(py::str(fspath(regions))));
        if (!read.set)
            throw py::value_error(read.error);
        set = std::make_shared<const RegionSet>(std::move(*read.set));
    }
    std::vector<OutputRequest> outputs;
    // Each path is paired with the id of its output, and those left None make no request:
    // csv="a.csv" alone gives one request, for "csv".
    for (const auto& [id, to] : {std::pair{"csv", csv}, std::pair{"tiff", tiff},
                                 std::pair{"regions", regionsCsv}, std::pair{"fits", fitsCsv}})
        if (to)
            outputs.push_back({id, *to});
    Analysed done;
    {
        py::gil_scoped_release release;
        done = AnalyseFile(file, set, outputs);
    }
    // A refusal is a ValueError and a failed output a RuntimeError. After a failure no tables are
    // returned, even if other outputs were written.
    if (!done.refused.empty())
        throw py::value_error(done.refused);
    if (!done.failures.empty())
        throw std::runtime_error(done.failures);
    py::dict result;
    result["regions"] = RegionTable(done.lines);
    result["fits"] = FitTable(done.fits, FitOptions{});
    result["written"] = done.written;
    result["run"] = done.provenance;
    return result;
}

}  // namespace

// regions is bound as a plain object because it may be a path or a Regions object. Analyse tells
// them apart by the class that BindRegions registers; without that registration a Regions object
// would be taken for a path.
void BindAnalyse(py::module_& m) {
    m.def("analyse", &Analyse, "path"_a, py::kw_only(), "regions"_a = py::none(),
          "csv"_a = py::none(), "tiff"_a = py::none(), "regions_csv"_a = py::none(),
          "fits_csv"_a = py::none(),
          R"(Analyse again a run that Sorvain wrote as CSV or TIFF, without an instrument.

regions: a regions file (JSON) or an instrument's regions; their figures come back in 'regions'
of the result, the same numpy structured array as last_metadata['regions'] of the live run
gives, and 'fits' their fits with the default options, as last_metadata['fits'] has them.
csv=, tiff=, regions_csv= and fits_csv= write those data files again from the run's frames,
with the run's provenance after a line naming the file analysed and its SHA-256. The result
also has 'written' (the files put in place) and 'run' (the provenance lines). ValueError for a file or
regions file refused, with the reason; RuntimeError when an output could not be written.)");
}

}  // namespace sorvain::python
