#include "python/RegionsModule.h"

#include <algorithm>
#include <cmath>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "output/RunInfo.h"

namespace sorvain::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

double OrNan(const std::optional<double>& value) {
    return value.value_or(std::nan(""));
}

template <typename Integer>
double OrNan(const std::optional<Integer>& value) {
    return value ? static_cast<double>(*value) : std::nan("");
}

PyObject* RefuseNew(PyTypeObject* type, PyObject*, PyObject*) {
    PyErr_Format(PyExc_TypeError, "%s objects are made by an Instrument only", type->tp_name);
    return nullptr;
}

}  // namespace

void MadeByInstrumentOnly(py::handle viewClass) {
    // pybind11 makes the objects it returns without calling tp_new.
    reinterpret_cast<PyTypeObject*>(viewClass.ptr())->tp_new = RefuseNew;
}

py::object RegionTable(const std::vector<RegionLine>& lines) {
    py::list rows;
    for (const RegionLine& l : lines) {
        const RegionMeasure& m = l.measure;
        rows.append(py::make_tuple(
            l.frame, IsoTime(l.wall), l.elapsedMs, l.chip, l.region, m.complete ? 1 : 0,
            m.complete ? static_cast<double>(m.pixels) : std::nan(""), OrNan(m.mean), OrNan(m.sd),
            OrNan(m.min), OrNan(m.max), OrNan(m.saturated), OrNan(m.background),
            OrNan(m.meanMinusBackground), OrNan(m.dff0)));
    }
    // Numbers the CSV may leave empty are floats, NaN where it does, as pandas reads the CSV.
    py::list dtype;
    auto field = [&dtype](const char* name, const char* type) {
        dtype.append(py::make_tuple(name, type));
    };
    field("frame", "i4");
    field("time", "U40");
    field("elapsed_ms", "i8");
    field("chip", "i4");
    field("region", "U100");
    field("complete", "i1");
    for (const char* name : {"n", "mean", "sd", "min", "max", "saturated", "background",
                             "mean_minus_background", "dff0"})
        field(name, "f8");
    return py::module_::import("numpy").attr("array")(rows, "dtype"_a = dtype);
}

void RegionsView::Do(const std::function<Outcome(Instrument&)>& call) {
    const std::shared_ptr<Instrument> instrument = m_open();
    Outcome outcome;
    {
        py::gil_scoped_release release;
        outcome = call(*instrument);
    }
    m_raise(outcome);
}

RegionSet RegionsView::Current() {
    const std::shared_ptr<Instrument> instrument = m_open();
    py::gil_scoped_release release;
    if (const auto set = instrument->Regions())
        return *set;
    RegionSet set;
    set.frameSize = FrameWidthFor(instrument->Snapshot().settings.g_nFrameSize);
    return set;
}

void RegionsView::Load(const std::string& path) {
    Do([&](Instrument& i) { return i.LoadRegions(path); });
}

void RegionsView::Save(const std::string& path) {
    Do([&](Instrument& i) { return i.SaveRegions(path); });
}

void RegionsView::Add(const std::string& name, int chip, std::optional<std::array<int, 4>> rect,
                      std::optional<std::vector<std::array<int, 2>>> pixels) {
    if (rect.has_value() == pixels.has_value())
        throw py::value_error("add() takes either rect=(row, col, rows, cols) or pixels");
    RegionSet set = Current();
    Region region;
    region.name = name;
    region.chip = chip;
    if (rect) {
        region.rect = RegionRect{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
        region.pixels = RectPixels(*region.rect);
    } else {
        for (const auto& p : *pixels)
            region.pixels.push_back({p[0], p[1]});
        std::sort(region.pixels.begin(), region.pixels.end());
    }
    if (const std::string problem = RegionProblem(region, set.frameSize); !problem.empty())
        throw py::value_error("region \"" + name + "\" " + problem);
    for (const Region& r : set.regions)
        if (r.name == name)
            throw py::value_error("a region is named \"" + name + "\" already");
    set.regions.push_back(std::move(region));
    Do([&](Instrument& i) { return i.SetRegions(std::move(set)); });
}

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
    Do([&](Instrument& i) { return i.SetBackground(source == "series average"); });
}

void RegionsView::SetF0Frames(int frames) {
    if (frames < 1 || frames > kMaxF0Frames)
        throw py::value_error("f0_frames takes a number from 1 to " + std::to_string(kMaxF0Frames));
    RegionSet set = Current();
    set.f0Frames = frames;
    Do([&](Instrument& i) { return i.SetRegions(std::move(set)); });
}

py::list RegionsView::List() {
    py::list out;
    for (const Region& r : Current().regions) {
        py::dict d;
        d["name"] = r.name;
        d["chip"] = r.chip;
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
        .def("remove", &RegionsView::Remove, "name"_a, "Remove the region of that name.")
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
            "Complete frames of a series whose mean is F0 of dF/F0 (default 5).")
        .def_property_readonly(
            "background_chips",
            [](RegionsView& self) {
                std::vector<int> chips;
                const RegionSet set = self.Current();
                for (int chip = 1; chip <= 4; ++chip)
                    if (set.backgrounds[static_cast<size_t>(chip - 1)])
                        chips.push_back(chip);
                return chips;
            },
            "The chips that have a background.");
}

}  // namespace sorvain::python
