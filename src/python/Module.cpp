// The sorvain Python module: the instrument's Session driven from Python, frames as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "frontend/ProtocolFile.h"
#include "frontend/SimFaultText.h"
#include "frontend/Version.h"
#include "output/OutputDestinations.h"
#include "output/RunFolder.h"
#include "protocol/InstrumentMatch.h"
#include "python/ClassGuards.h"
#include "python/Instrument.h"
#include "python/RegionsModule.h"

namespace py = pybind11;
using namespace pybind11::literals;
using namespace sorvain;
using namespace sorvain::python;

namespace {

// Null until the module is initialised, then owned for the life of the process. They are plain
// pointers because a static Python object would be released at exit, when the interpreter may
// already be gone.
PyObject* g_instrumentError = nullptr;
PyObject* g_notDetected = nullptr;
PyObject* g_stopSeries = nullptr;

PyObject* g_instrumentWarning = nullptr;
PyObject* g_incompleteWarning = nullptr;

// Needs the interpreter lock. A non-zero result means that a warnings filter turned the warning
// into an exception, which Python has already set and which is thrown on from here.
void Warn(PyObject* category, const std::string& text) {
    if (PyErr_WarnEx(category, text.c_str(), 2) != 0)
        throw py::error_already_set();
}

// Turns an outcome into the Python exception of its kind and must run with the interpreter lock
// held. The warnings come first, because the switch below may throw and they would be lost. Where
// a filter makes warnings errors, the first warning is raised in place of the outcome itself.
void Raise(const Outcome& outcome) {
    for (const std::string& text : outcome.warnings)
        Warn(g_instrumentWarning, text);
    switch (outcome.kind) {
        case Outcome::Kind::Ok:
            return;
        case Outcome::Kind::Refused:
            throw py::value_error(outcome.text);
        case Outcome::Kind::Reentered:
            throw std::runtime_error(outcome.text);
        case Outcome::Kind::Messages:
            // The Python error is set first and error_already_set then picks it up, which is how
            // an exception class made at run time gets through pybind11.
            PyErr_SetString(g_instrumentError, outcome.text.c_str());
            throw py::error_already_set();
        case Outcome::Kind::NotDetected:
            PyErr_SetString(g_notDetected, outcome.text.c_str());
            throw py::error_already_set();
    }
}

// A capture or series that took frames keeps them: its boxes become warnings, an incomplete
// frame's its own kind. Only a call that took nothing raises.
void RaiseOrWarn(const Outcome& outcome, bool tookFrames) {
    // Ok, Refused, Reentered and NotDetected go to Raise() whether or not frames were taken; the
    // frames matter only for message boxes.
    if (outcome.kind != Outcome::Kind::Messages || !tookFrames) {
        Raise(outcome);
        return;
    }
    for (const std::string& text : outcome.boxes) {
        // A search that may match only at position 0, so a test for how the text begins. It
        // depends on the wording of the session's box: with other words there, short frames would
        // be warned of as a plain InstrumentWarning.
        const bool incomplete = text.rfind("Incomplete frames", 0) == 0;
        Warn(incomplete ? g_incompleteWarning : g_instrumentWarning, text);
    }
    for (const std::string& text : outcome.warnings)
        Warn(g_instrumentWarning, text);
}

py::dict SettingsDict(const FrameSettings& s) {
    py::dict d;
    d["chips_installed"] = s.chipsInstalled;
    d["int_time"] = std::vector<float>(s.intTime.begin(), s.intTime.end());
    d["gain"] = s.lowGain != 0 ? "low" : "high";
    d["frame_size"] = FrameWidthFor(s.frameSizeRadio);
    d["binning"] = std::vector<int32_t>(s.binning.begin(), s.binning.end());
    d["series_running"] = s.seriesRunning;
    d["remap"] = s.remap;
    return d;
}

// Copies the square of values, 144 of them for a width of 12, so that a callback may keep the
// array after the hook has returned.
py::array_t<int32_t> FrameArray(const ChipShot& shot) {
    py::array_t<int32_t> a({shot.width, shot.width});
    std::copy_n(shot.values, shot.width * shot.width, a.mutable_data());
    return a;
}

// The collector's block as a numpy array that owns it: no copy is made.
template <typename T>
py::array Adopt(GrowingBuffer<T>& buffer, const std::vector<py::ssize_t>& shape,
                const py::dtype& type = py::dtype::of<T>()) {
    // Take() leaves the buffer empty, so a buffer can be adopted once. The element type must fit
    // the dtype given, as the block is not converted.
    std::unique_ptr<T, FreeMemory> block = buffer.Take();
    // A buffer that never grew has no block to hand over, so numpy allocates for the shape itself,
    // which has no elements when there are no captures.
    if (!block)
        return py::array(type, shape);
    T* data = block.get();
    // The block came from realloc, so the capsule gives it back with std::free. The array holds
    // the capsule as its base, and the memory lives as long as the array or a view of it.
    py::capsule owner(block.release(), [](void* p) { std::free(p); });
    return py::array(type, shape, {}, data, owner);
}

// A (captures, chips) column that says which capture or chip each entry is of.
py::array_t<int32_t> Index(py::ssize_t captures, const std::vector<int>& chips, bool ofChip) {
    // For two captures of chips 1 and 3 the chip column is [[1, 3], [1, 3]] and the capture column
    // [[0, 0], [1, 1]].
    const auto nc = static_cast<py::ssize_t>(chips.size());
    py::array_t<int32_t> out({captures, nc});
    int32_t* data = out.mutable_data();
    for (py::ssize_t t = 0; t < captures; ++t)
        for (py::ssize_t c = 0; c < nc; ++c)
            data[t * nc + c] = ofChip ? chips[static_cast<size_t>(c)] : static_cast<int32_t>(t);
    return out;
}

// Frames of the call as (captures, chips, rows, cols), chips in ascending order, and the
// metadata with one column a field, (captures, chips) each. A chip that missed a capture keeps
// zeros there, and 'complete' says False for it.
struct Gathered {
    py::array frames;
    py::dict metadata;
};

// Empties the pixel and column buffers of taken, so it must be called once for each CallFrames.
// The chips, settings and statistics stay in place, and Statistic() can still be used afterwards.
Gathered Gather(CallFrames& taken) {
    const auto captures = static_cast<py::ssize_t>(taken.captures);
    const auto nc = static_cast<py::ssize_t>(taken.chips.size());
    const auto width = static_cast<py::ssize_t>(taken.width);
    const std::vector<py::ssize_t> slots{captures, nc};
    FrameColumns& c = taken.columns;
    py::dict columns;
    columns["capture"] = Index(captures, taken.chips, false);
    columns["chip"] = Index(captures, taken.chips, true);
    // The column's own bytes are shown to numpy as bool without a conversion, so its elements must
    // stay one byte wide and hold 0 or 1.
    columns["complete"] = Adopt(c.complete, slots, py::dtype("bool"));
    columns["rows"] = Adopt(c.rows, slots);
    columns["wall_time"] = Adopt(c.wallTime, slots);
    columns["monotonic_time"] = Adopt(c.monotonicTime, slots);
    columns["temperature"] = Adopt(c.temperature, slots);
    columns["int_time"] = Adopt(c.intTime, slots);
    columns["sum"] = Adopt(c.sum, slots);
    columns["average"] = Adopt(c.average, slots);
    columns["mean"] = Adopt(c.mean, slots);
    columns["saturated"] = Adopt(c.saturated, slots);
    columns["flagged"] = Adopt(c.flagged, slots);
    py::dict metadata;
    metadata["chips"] = taken.chips;
    // The same array object as in the columns and not a second copy, so a change made through one
    // is seen in the other.
    metadata["complete"] = columns["complete"];
    metadata["frames"] = columns;
    metadata["settings"] = taken.settings ? py::object(SettingsDict(*taken.settings)) : py::none();
    metadata["run"] = taken.run;
    if (!taken.seriesAverages.empty())
        metadata["series_averages"] = taken.seriesAverages;
    // Five captures of two chips at width 12 give the shape (5, 2, 12, 12), which is 1440 values
    // in the order the collector laid them down.
    return {Adopt(taken.pixels, {captures, nc, width, width}), metadata};
}

// Per chip and pixel over the complete frames, from the one statistics home: the mean, or the
// sample standard deviation (n-1); NaN where a chip has too few frames for it.
py::array_t<double> Statistic(const SeriesStatistics& stats, const std::vector<int>& chips,
                              py::ssize_t width, bool sd) {
    const py::ssize_t nc = static_cast<py::ssize_t>(chips.size());
    py::array_t<double> out({nc, width, width});
    // Filled with NaN first, so a chip the loop skips needs no further handling.
    std::fill_n(out.mutable_data(), out.size(), std::nan(""));
    for (py::ssize_t c = 0; c < nc; ++c) {
        const SeriesStatistics::Chip& chip = stats.Of(chips[static_cast<size_t>(c)]);
        // Figures of another width would not fit this chip's part of the array, and a chip without
        // complete frames has no mean.
        if (chip.width != width || chip.frames == 0)
            continue;
        // Points at the first pixel of this chip's part; the array is contiguous by rows, so pixel
        // i of the statistics goes to data[i].
        double* data = out.mutable_data(c, 0, 0);
        for (size_t i = 0; i < chip.pixels.size(); ++i) {
            const auto& m = chip.pixels[i];
            // The deviation divides by n-1, so a chip with a single complete frame gets its mean
            // but NaN here.
            data[i] =
                sd ? SeriesStatistics::SampleSd(m, chip.frames).value_or(std::nan("")) : m.mean;
        }
    }
    return out;
}

// Runs f with the interpreter lock released, so other Python threads go on meanwhile.
template <typename F>
auto Release(F&& f) {
    // Nothing in f may touch a Python object unless it takes the interpreter lock back, as the
    // hooks do. The result is built before the lock returns, so it must not be a Python object
    // either. Waiting for the instrument's lock with the interpreter lock held would be a
    // deadlock: the run that holds the first may be waiting for the second to call its hook.
    py::gil_scoped_release release;
    return f();
}

// A file named for a run; an empty name is refused as the command line refuses it.
std::string Named(const char* option, const std::string& path) {
    if (path.empty())
        throw py::value_error(std::string(option) + " takes a file name, not \"\"");
    return path;
}

bool RegionsInUse(Instrument& instrument) {
    // Regions() may have to wait for another thread's run to end, hence the release. A null
    // pointer counts as no regions.
    const auto regions = Release([&] { return instrument.Regions(); });
    return regions && !regions->regions.empty();
}

// The data files a capture or series writes: each keyword names a registered output by its
// option (csv, tiff, regions_csv, ...) and gives its file; None writes none.
std::vector<OutputRequest> Outputs(const py::kwargs& files, bool regionsInUse, const char* call) {
    std::vector<OutputRequest> outputs;
    for (const auto& [key, value] : files) {
        const std::string name = py::str(key);
        const OutputKind* kind = FindOutputOption(name);
        // A name with a hyphen can come in through ** and is refused even if an output is found
        // for it, so only the spelling with underscores works.
        if (kind == nullptr || name.find('-') != std::string::npos)
            throw py::type_error(std::string(call) + "() got an unexpected keyword argument '" +
                                 name + "'");
        // Comes after the name check, so an unknown keyword is an error even when its value is
        // None.
        if (value.is_none())
            continue;
        if (kind->needsRegionsTo != nullptr && !regionsInUse)
            throw py::value_error(name + " needs the regions to " + kind->needsRegionsTo +
                                  ": add them to regions");
        // os.fspath takes a string or a path object and raises TypeError for things such as
        // numbers, which str() alone would turn into a file name.
        const std::string path = py::str(py::module_::import("os").attr("fspath")(value));
        outputs.push_back({kind->id, Named(name.c_str(), path)});
    }
    return outputs;
}

// series_file=: None or False writes none, True KineticData/KineticFrameData_<time>.txt, a path
// that file.
SeriesFilePlace SeriesPlace(const py::object& value) {
    // True and False are compared by identity, so 1 and 0 do not count as them; having no
    // __fspath__, they end in the TypeError below.
    if (value.is_none() || value.is(py::bool_(false)))
        return {false, {}};
    if (value.is(py::bool_(true)))
        return {true, {}};
    if (!py::isinstance<py::str>(value) && !py::hasattr(value, "__fspath__"))
        throw py::type_error("series_file takes True, a path or None");
    const std::string path = py::str(py::module_::import("os").attr("fspath")(value));
    return {true, Named("series_file", path)};
}

// The files of a run checked before it as the command line checks them (its exit 2): a folder,
// a missing or unwritable folder, a TIFF to a target that cannot seek, two of them on one file.
void CheckFiles(const AcquireRequest& request, bool series) {
    std::vector<OtherDestination> others;
    // Only a file the caller named can be checked here. With series_file=True there is no path
    // yet, so it takes no part in the comparison.
    if (request.seriesFile.write && !request.seriesFile.path.empty()) {
        if (const std::string problem = DestinationProblem(request.seriesFile.path, false);
            !problem.empty())
            throw py::value_error(problem);
        others.push_back({"series_file", request.seriesFile.path});
    }
    // The series file goes in with the others, so that csv= and series_file= naming one file are
    // refused before the run.
    if (const std::string problem = CheckDestinations(request.outputs, series, others);
        !problem.empty())
        throw py::value_error(problem);
}

// A Python exception raised inside one call's callback, kept until the call returns. Each call
// has its own, so that calls of other threads neither see nor clear it.
using Pending = std::shared_ptr<std::unique_ptr<py::error_already_set>>;

// Whether a long call goes on: not once a callback raised, nor after Ctrl+C, which is kept as
// the call's exception.
std::function<bool()> KeepWaiting(const Pending& pending) {
    // Called from inside Release(), so it has to take the interpreter lock itself. Once an
    // exception is kept every later answer is false, and the first exception is not replaced by
    // another. Holding pending by value keeps it alive as long as a copy of this function exists.
    return [pending] {
        py::gil_scoped_acquire acquire;
        if (*pending)
            return false;
        // Python runs its signal handlers on the main thread only, so on other threads this finds
        // nothing and the call goes on.
        if (PyErr_CheckSignals() != 0) {
            *pending = std::make_unique<py::error_already_set>();
            return false;
        }
        return true;
    };
}

// The Python object: the instrument, the last call's metadata and the Python side of the hooks.
class PyInstrument {
  public:
    PyInstrument(std::optional<int> simulate, uint32_t simSeed, std::optional<std::string> replay,
                 std::optional<std::string> record, std::optional<std::string> config,
                 std::optional<long long> timeoutMs, bool simRealTime,
                 std::optional<std::string> device, std::vector<std::string> simFaults,
                 std::optional<std::string> recordReplies) {
        // The arguments are checked before any instrument is made, so a ValueError from here comes
        // with no device opened and no record file created.
        if (simulate && (*simulate < 1 || *simulate > 4))
            throw py::value_error("simulate takes 1 to 4 chips");
        if (simulate && replay)
            throw py::value_error("simulate and replay cannot be used together");
        if (!simFaults.empty() && !simulate)
            throw py::value_error("sim_fault needs simulate");
        // The argument is a long long so that a value just too large for an int, such as
        // 2147483648, gets this message and is not cut short by the cast below.
        if (timeoutMs && (*timeoutMs < 0 || *timeoutMs > INT32_MAX))
            throw py::value_error("timeout_ms takes a number of milliseconds");
        if (device && device->empty())
            throw py::value_error("device takes a device path or serial number");
        // The pairs point at the optionals. One that was not given is passed over; one that was
        // given but is empty is refused with its Python name in the message.
        for (const auto& [name, file] : {std::pair{"replay", &replay}, std::pair{"record", &record},
                                         std::pair{"record_replies", &recordReplies}})
            if (*file && (*file)->empty())
                throw py::value_error(std::string(name) + " takes a file name, not \"\"");
        OpenOptions options;
        options.choice.simulateChips = simulate;
        options.choice.simSeed = simSeed;
        options.choice.realTime = simRealTime;
        options.choice.replayFile = replay.value_or("");
        for (const std::string& fault : simFaults)
            if (!AddSimFault(fault, options.choice.simFaults))
                throw py::value_error(
                    "sim_fault takes drop=N, error=CHIP (1-4), bad-check=BLOCK (0-3) or "
                    "unplug-after=N");
        options.device = device.value_or("");
        options.recordFile = record.value_or("");
        options.recordRepliesFile = recordReplies.value_or("");
        options.configFile = config.value_or("");
        if (timeoutMs)
            options.timeoutMs = static_cast<int>(*timeoutMs);
        Outcome outcome;
        {
            // The block ends before Raise(), which needs the interpreter lock back. Opening and
            // start-up can take long, and other Python threads run meanwhile.
            py::gil_scoped_release release;
            m_instrument = std::make_shared<Instrument>(options, outcome);
        }
        // Also throws when no instrument answered. The constructor then fails, so Python gets no
        // object, and the Instrument already made is destroyed with m_instrument.
        Raise(outcome);
    }

    // The instrument for one call; it lives until the call ends even when closed meanwhile.
    std::shared_ptr<Instrument> Open() const {
        if (!m_instrument)
            throw py::value_error("the instrument is closed");
        return m_instrument;
    }

    void Close() {
        // Inside the callback the run is still using the instrument and its lock, so it cannot be
        // taken down from there.
        if (m_instrument && m_instrument->InCallback())
            throw std::runtime_error("close() cannot be called from inside an on_frame callback");
        // Moving the pointer out makes Closed() true at once, and closing a second time moves a
        // null pointer and does nothing.
        std::shared_ptr<Instrument> closing = std::move(m_instrument);
        // A real device is closed here, unless a call of another thread still runs on it.
        Release([&] {
            closing.reset();
            return 0;
        });
    }

    bool Closed() const { return !m_instrument; }

    // Keeps the interpreter lock, as Instrument::Stop() does not wait for the instrument's lock
    // and returns while the run is still ending.
    void Stop() { Open()->Stop(); }

    py::dict Info() {
        const auto instrument = Open();
        // The plain strings are fetched without the interpreter lock and the dict is built after
        // it is back, since building it makes Python objects.
        const Instrument::Info info = Release([&] { return instrument->GetInfo(); });
        py::dict d;
        d["device_status"] = info.deviceStatus;
        d["trim_status"] = info.calibrationStatus;
        d["firmware"] = info.firmware;
        return d;
    }

    py::object Trim() {
        const auto instrument = Open();
        const std::string text = Release([&] { return instrument->TrimJson(); });
        return py::module_::import("json").attr("loads")(text);
    }

    py::array Capture(int frames, const py::kwargs& files) {
        const auto instrument = Open();
        const Pending pending = std::make_shared<std::unique_ptr<py::error_already_set>>();
        // With None as the callback the hook still runs at every chip frame, and that is where
        // Ctrl+C is noticed during a capture.
        AcquireRequest request = Request(*instrument, py::none(), pending);
        request.outputs = Outputs(files, RegionsInUse(*instrument), "capture");
        CheckFiles(request, false);
        Acquired acquired = Release([&] { return instrument->Capture(frames, request); });
        // Keep() goes before Finish(), which may throw: last_metadata then describes this call
        // even when it ends in an exception, and the frames exist to be attached to it.
        Gathered g = Keep(acquired);
        Finish(acquired, pending, {{"frames", g.frames}});
        return g.frames;
    }

    // onFrame is taken by value so that this call owns a reference to it for its whole length; the
    // hook only borrows it.
    py::tuple Kinetic(int count, int intervalMs, py::object onFrame, const py::object& seriesFile,
                      const py::kwargs& files) {
        const auto instrument = Open();
        const Pending pending = std::make_shared<std::unique_ptr<py::error_already_set>>();
        AcquireRequest request = Request(*instrument, onFrame, pending);
        request.outputs = Outputs(files, RegionsInUse(*instrument), "kinetic");
        request.seriesFile = SeriesPlace(seriesFile);
        CheckFiles(request, true);
        Acquired acquired =
            Release([&] { return instrument->Kinetic(count, intervalMs, request); });
        Gathered g = Keep(acquired);
        const std::vector<int> chips = g.metadata["chips"].cast<std::vector<int>>();
        // Still filled after Keep(), which takes just the pixels and columns out of the frames.
        const SeriesStatistics& stats = acquired.frames.statistics;
        // The width is part of the shape even when no frame was taken, so mean and std then come
        // out as NaN arrays of the right size.
        const py::ssize_t width = g.frames.shape(2);
        py::array mean = Statistic(stats, chips, width, false);
        py::array sd = Statistic(stats, chips, width, true);
        Finish(acquired, pending, {{"frames", g.frames}, {"mean", mean}, {"std", sd}});
        return py::make_tuple(g.frames, mean, sd);
    }

    py::dict RunProtocol(const py::object& protocolOrDict, std::optional<std::string> out,
                         py::object onStep, py::object confirm) {
        const auto instrument = Open();
        ProtocolRead read;
        // A dict is turned into JSON text and read by the protocol parser, so it is held to the
        // parser's rules, and regions files it names are looked for from the working folder.
        if (py::isinstance<py::dict>(protocolOrDict)) {
            const std::string text =
                py::module_::import("json").attr("dumps")(protocolOrDict).cast<std::string>();
            read = ParseProtocolJson(text, std::filesystem::current_path());
            if (!read.protocol)
                read.error = "The protocol is refused: " + read.error + ".";
        } else {
            const std::string path =
                py::str(py::module_::import("os").attr("fspath")(protocolOrDict));
            read = LoadProtocolFile(path);
        }
        // Nothing has been asked of the instrument yet, so a refused protocol leaves its settings
        // as they were.
        if (!read.protocol)
            throw py::value_error(read.error);
        const Pending pending = std::make_shared<std::unique_ptr<py::error_already_set>>();
        ProtocolRequest request;
        request.base = out ? std::filesystem::path(*out) : std::filesystem::current_path();
        // A Python exception in a callback stops the run and is raised when it returns.
        auto keep = [pending](const std::function<void()>& call) {
            py::gil_scoped_acquire acquire;
            // After the first exception no further Python callback is run, so the one raised at
            // the end is the one that stopped the run.
            if (*pending)
                return;
            try {
                call();
            } catch (py::error_already_set& e) {
                *pending = std::make_unique<py::error_already_set>(std::move(e));
            }
        };
        // A plain pointer is enough: the shared pointer above lives until this method returns, and
        // the callbacks are not used after that.
        Instrument* stopper = instrument.get();
        request.confirm = [keep, confirm, pending](const std::string& text) {
            // Without a confirm function each prompt is answered yes. If the function raises, yes
            // is still false and the run stops.
            bool yes = confirm.is_none();
            if (!yes)
                keep([&] { yes = py::bool_(confirm(text)); });
            return yes && !*pending;
        };
        request.onStep = [keep, onStep, stopper, pending](const RunManifest& manifest, size_t i) {
            if (onStep.is_none())
                return;
            // The manifest travels as JSON text, so the callback gets a dict of its own and cannot
            // change the one the run goes on with. Steps count from 0 in C++ and from 1 in Python.
            keep([&] {
                const std::string json = ManifestJson(manifest);
                onStep(i + 1, py::module_::import("json").attr("loads")(json));
            });
            // Raising in the callback does not leave the C++ run by itself; the stop asked for
            // here makes it end, and the exception waits in pending.
            if (*pending)
                stopper->Stop();
        };
        request.keepWaiting = KeepWaiting(pending);
        ProtocolResult result =
            Release([&] { return instrument->RunProtocol(*read.protocol, request); });
        // Looked at before the result: an exception from a callback or Ctrl+C replaces the return
        // value, and the frames of the steps are dropped with it.
        if (*pending) {
            std::unique_ptr<py::error_already_set> raised = std::move(*pending);
            // restore() makes it Python's current error again, and the new error_already_set picks
            // that up, so the caller sees the original type and traceback.
            raised->restore();
            throw py::error_already_set();
        }
        // Without a run folder no step has a result to return, so this raises. Once there is a
        // folder, what went wrong is only warned of below, and the result is still returned.
        if (result.run.folder.empty()) {
            PyErr_SetString(g_instrumentError, result.run.error.c_str());
            throw py::error_already_set();
        }
        py::list steps;
        for (size_t i = 0; i < result.steps.size(); ++i) {
            if (!result.steps[i]) {
                // A None keeps the place, so steps[i] in Python matches step i of the protocol.
                steps.append(py::none());
                continue;
            }
            CallFrames& taken = *result.steps[i];
            // Gather() empties the pixels and columns, but the statistics used for a series below
            // are still there.
            Gathered g = Gather(taken);
            if (read.protocol->steps[i].kind == ProtocolStep::Kind::Series) {
                const py::ssize_t width = g.frames.shape(2);
                steps.append(py::make_tuple(g.frames,
                                            Statistic(taken.statistics, taken.chips, width, false),
                                            Statistic(taken.statistics, taken.chips, width, true)));
            } else {
                steps.append(g.frames);
            }
        }
        py::dict d;
        d["folder"] = result.run.folder.string();
        d["manifest"] =
            py::module_::import("json").attr("loads")(ManifestJson(result.run.manifest));
        d["steps"] = steps;
        // One line for the run's own error and one for each step that failed or was stopped, so a
        // second step that failed adds "step 2 (kind) failed: outcome". All of it goes out as a
        // single warning.
        std::string warning = result.run.error;
        for (size_t i = 0; i < result.run.manifest.steps.size(); ++i) {
            const ManifestStep& step = result.run.manifest.steps[i];
            if (step.state == "failed" || step.state == "stopped")
                warning += (warning.empty() ? "" : "\n") + std::string("step ") +
                           std::to_string(i + 1) + " (" + step.kind + ") " + step.state + ": " +
                           step.outcome;
        }
        if (!warning.empty() && PyErr_WarnEx(g_instrumentWarning, warning.c_str(), 2) != 0)
            throw py::error_already_set();
        return d;
    }

    // Returns the dict itself and not a copy. The next capture or series puts a new dict in its
    // place, so one fetched earlier keeps its contents. It is empty before the first call, and
    // run_protocol() leaves it alone.
    py::dict LastMetadata() const { return m_metadata; }

    std::vector<std::string> Messages() {
        const auto instrument = Open();
        return Release([&] { return instrument->Messages(); });
    }

    SessionSnapshot Snapshot() {
        const auto instrument = Open();
        return Release([&] { return instrument->Snapshot(); });
    }

    // The way of the setters. The function given runs without the interpreter lock, so Python
    // values must be converted before it is made; the outcome is raised after Release() has taken
    // the lock back.
    void Do(const std::function<Outcome(Instrument&)>& call) {
        const auto instrument = Open();
        Raise(Release([&] { return call(*instrument); }));
    }

  private:
    // The Python side of one call's hooks: a signal or a raising callback stops the call, and
    // the exception is kept for when it returns. The hook borrows onFrame, which the caller
    // holds for the whole call: copies of the hook are made without the interpreter lock.
    static AcquireRequest Request(Instrument& instrument, py::handle onFrame,
                                  const Pending& pending) {
        AcquireRequest request;
        // Borrowed: Capture() and Kinetic() hold a shared pointer to the instrument until their
        // call is over.
        Instrument* stopper = &instrument;
        request.keepWaiting = KeepWaiting(pending);
        request.hook = [stopper, onFrame, pending](const ChipShot& shot) {
            py::gil_scoped_acquire acquire;
            // Frames can still arrive between the stop and the end of the run. They are collected
            // as usual, but the callback is not called for them once an exception is kept.
            if (*pending)
                return;
            // Asked at each chip frame as well as during waits, so that Ctrl+C is heard in a
            // capture, or in a series with no interval, where nothing waits.
            if (PyErr_CheckSignals() != 0) {
                *pending = std::make_unique<py::error_already_set>();
                stopper->Stop();
                return;
            }
            if (onFrame.is_none())
                return;
            try {
                onFrame(shot.capture, shot.chip, FrameArray(shot));
            } catch (py::error_already_set& e) {
                // StopSeries only ends the call: the frames so far are its result.
                if (!e.matches(g_stopSeries))
                    *pending = std::make_unique<py::error_already_set>(std::move(e));
                // Reached for StopSeries and for other Python exceptions alike. The difference is
                // in pending: left empty, Finish() returns the frames normally; filled, it raises.
                stopper->Stop();
            }
        };
        return request;
    }

    // What the call took, kept as last_metadata.
    Gathered Keep(Acquired& acquired) {
        Gathered g = Gather(acquired.frames);
        // Gather() makes a new dict for each call, so the entries added below do not alter
        // metadata handed out earlier.
        m_metadata = g.metadata;
        m_metadata["regions"] = RegionTable(acquired.frames.regions);
        m_metadata["fits"] = FitTable(acquired.frames.fits, acquired.frames.fitOptions);
        if (!acquired.seriesFile.empty())
            m_metadata["series_file"] = acquired.seriesFile;
        return g;
    }

    // Raises what stopped the call (Ctrl+C, an exception of the callback) with the frames taken
    // as its attributes, or warns of what the call could not do.
    void Finish(const Acquired& acquired, const Pending& pending,
                std::initializer_list<std::pair<const char*, py::object>> result) {
        // An exception that stopped the call comes before everything else, so the outcome's boxes
        // are not warned of in that case.
        if (*pending) {
            std::unique_ptr<py::error_already_set> raised = std::move(*pending);
            // The arrays are set on the exception object before it is raised again, so a script
            // that catches KeyboardInterrupt can read its frames attribute.
            for (const auto& [name, value] : result)
                if (PyObject_SetAttrString(raised->value().ptr(), name, value.ptr()) != 0)
                    PyErr_Clear();  // an exception that takes no attributes is raised as it is
            raised->restore();
            throw py::error_already_set();
        }
        // Decides between warning and raising for all that follows: a call that has frames to
        // return should not lose them to a message box.
        const bool tookFrames = acquired.frames.taken > 0;
        // If memory runs out after 412 captures, those are returned with a warning that gives the
        // number 412. With no frame at all there is nothing to return, and the case below raises
        // MemoryError.
        if (acquired.frames.memoryShort && tookFrames &&
            PyErr_WarnEx(g_instrumentWarning,
                         ("Out of memory for the frames: the run ended after " +
                          std::to_string(acquired.frames.captures) + " captures")
                             .c_str(),
                         2) != 0)
            throw py::error_already_set();
        if (acquired.frames.memoryShort && !tookFrames) {
            PyErr_NoMemory();
            throw py::error_already_set();
        }
        RaiseOrWarn(acquired.outcome, tookFrames);
    }

    // Null once closed. Calls work on a copy from Open(), so the session is destroyed when the
    // last running call lets go of its copy.
    std::shared_ptr<Instrument> m_instrument;
    py::dict m_metadata;
};

// The instruments this user's system sees, as `sorvain-cli list` prints them.
py::list ListInterfaces(std::optional<int> simulate) {
    InstrumentChoice choice;
    choice.simulateChips = simulate;
    std::string error;
    // The transport is made, asked and destroyed inside the function, so other Python threads run
    // during all of it. The error text comes out by reference, because an exception cannot be
    // raised until the interpreter lock is back.
    const std::vector<InstrumentListing> found = Release([&] {
        std::unique_ptr<Transport> transport = MakeTransport(choice, error);
        return transport ? sorvain::ListInstruments(*transport) : std::vector<InstrumentListing>{};
    });
    // Tells a choice that could not be used from a system where no instrument is found; the latter
    // gives an empty list.
    if (!error.empty())
        throw py::value_error(error);
    py::list out;
    for (const InstrumentListing& listing : found) {
        py::dict d;
        d["path"] = listing.info.path;
        d["serial_number"] = listing.info.serialNumber;
        d["manufacturer"] = listing.info.manufacturer;
        d["product"] = listing.info.product;
        // Three answers: it opens, access was denied, with the text that explains it for this
        // path, or it cannot be opened for another reason.
        d["access"] = listing.access == InterfaceAccess::Opens ? "can open"
                      : listing.access == InterfaceAccess::Denied
                          ? "cannot open: " + AccessDeniedText(listing.info.path)
                          : "cannot open";
        out.append(d);
    }
    return out;
}

// int_time[ch] and binning[ch]: a channel's value, numbered from 1 as the window numbers them.
// The view holds its Instrument, so that it outlives a temporary one; once that is closed, every
// use raises ValueError as the Instrument's own calls do.
class ChannelValues {
  public:
    enum class Kind { IntTime, Binning };
    ChannelValues(py::object owner, Kind kind) : m_owner(std::move(owner)), m_kind(kind) {}

    py::object Get(int channel) {
        // The snapshot is a copy, so both arrays can be read after the instrument's lock is gone.
        const Settings s = Owner().Snapshot().settings;
        const size_t k = Index(channel);
        if (m_kind == Kind::IntTime)
            return py::float_(s.g_fIntTime[k]);
        return py::int_(s.g_nTxBin[k]);
    }

    void Set(int channel, const py::object& value) {
        // Called for its range check alone, so a wrong channel raises IndexError before the value
        // is looked at.
        Index(channel);
        // bool is an int to Python, but no number the user means here.
        const bool isInt = py::isinstance<py::int_>(value) && !py::isinstance<py::bool_>(value);
        if (m_kind == Kind::IntTime) {
            if (!isInt && !py::isinstance<py::float_>(value) && !py::isinstance<py::str>(value))
                throw py::type_error("int_time takes a number of milliseconds, or its text");
            // The dialog checks its edit's text.
            const std::string text = py::str(value);
            // The value goes on as text, 2.5 as "2.5", and Instrument::SetIntTime() checks it, so
            // a number and a typed string meet the same rules.
            Owner().Do([&](Instrument& i) { return i.SetIntTime(channel, text); });
            return;
        }
        if (!isInt)
            throw py::type_error("binning takes an integer from 0 to 15, not " +
                                 std::string(py::str(py::type::of(value).attr("__name__"))));
        const long long v = value.cast<long long>();
        // Compared while still a long long: 4294967299 cut down to an int would come out as 3 and
        // pass.
        if (v < 0 || v > 15)
            throw py::value_error("binning takes a value from 0 to 15");
        Owner().Do([&](Instrument& i) { return i.SetBinning(channel, static_cast<int>(v)); });
    }

    std::vector<py::object> All() {
        std::vector<py::object> values;
        for (int n = 1; n <= 4; ++n)
            values.push_back(Get(n));
        return values;
    }

  private:
    // Turns the user's channel 1 to 4 into the array index 0 to 3. The IndexError is what Python
    // expects from a subscript out of range.
    static size_t Index(int channel) {
        if (channel < 1 || channel > 4)
            throw py::index_error("channels are numbered 1 to 4");
        return static_cast<size_t>(channel - 1);
    }

    // The reference is good as long as m_owner is held, which is for the life of this view.
    PyInstrument& Owner() const { return m_owner.cast<PyInstrument&>(); }

    py::object m_owner;
    Kind m_kind;
};

}  // namespace

// Builds the module when it is first imported. The exception classes come first, since Raise(),
// Warn() and the hooks use the pointers filled in here, and the base classes must exist before
// those derived from them.
PYBIND11_MODULE(_sorvain, m) {
    m.doc() =
        "The Sorvain instrument from Python: the same session as the window and sorvain-cli,\n"
        "with frames as numpy arrays.";
    m.attr("__version__") = kSorvainVersion;

    g_instrumentError = PyErr_NewExceptionWithDoc(
        "sorvain.InstrumentError",
        "Nothing could be done: a message the window would show as a box; the text is the box's "
        "text.",
        PyExc_RuntimeError, nullptr);
    // Derived from InstrumentError, so a script that catches that one also catches a session that
    // found no instrument.
    g_notDetected = PyErr_NewExceptionWithDoc("sorvain.NotDetected",
                                              "No instrument answered when the session started.",
                                              g_instrumentError, nullptr);
    // With no base given it derives from Exception and not from InstrumentError, since it is a
    // signal from the script and not a failure.
    g_stopSeries = PyErr_NewExceptionWithDoc(
        "sorvain.StopSeries",
        "Raised by an on_frame callback to end the series and return the frames so far.", nullptr,
        nullptr);
    g_instrumentWarning = PyErr_NewExceptionWithDoc(
        "sorvain.InstrumentWarning",
        "A capture or series that took frames showed a message box; the frames are returned.",
        PyExc_UserWarning, nullptr);
    // Derived from InstrumentWarning, so a filter set for that class covers short frames too,
    // while a filter for this one leaves the other warnings alone.
    g_incompleteWarning = PyErr_NewExceptionWithDoc(
        "sorvain.IncompleteFramesWarning",
        "Frames fell short; they are returned, marked False in last_metadata['complete'] and "
        "left out of the statistics.",
        g_instrumentWarning, nullptr);
    // A handle lends the pointer without giving up a reference: the module takes its own, and the
    // global keeps the one it was created with.
    m.attr("InstrumentError") = py::handle(g_instrumentError);
    m.attr("InstrumentWarning") = py::handle(g_instrumentWarning);
    m.attr("IncompleteFramesWarning") = py::handle(g_incompleteWarning);
    m.attr("NotDetected") = py::handle(g_notDetected);
    m.attr("StopSeries") = py::handle(g_stopSeries);

    py::class_<ChannelValues> channelValues(m, "ChannelValues",
                                            "Per-channel values, indexed by channel number 1..4.");
    MadeByInstrumentOnly(channelValues);
    channelValues.def("__getitem__", &ChannelValues::Get, "channel"_a)
        .def("__setitem__", &ChannelValues::Set, "channel"_a, "value"_a)
        .def("__len__", [](const ChannelValues&) { return 4; })
        .def("__repr__", [](ChannelValues& v) { return py::str(py::cast(v.All())); });

    BindRegions(m);
    BindAnalyse(m);

    py::class_<PyInstrument> instrument(m, "Instrument", R"(An instrument session.

Opens the real instrument (or a simulated one, or a replay file) and runs the start-up
sequence, as the window does when it starts. Every call below runs the same action as the
window; a message box the action would show raises InstrumentError, and start-up's boxes,
which only inform, are kept in `messages`. A capture or series always returns the frames it
took: its boxes then warn (IncompleteFramesWarning, InstrumentWarning) instead of raising.
Exchanges run with the interpreter lock released, and Ctrl+C ends a capture or series at the
next chip frame, raising KeyboardInterrupt with the frames taken as its attributes. Nothing is
written but the files asked for (csv=, tiff=, series_file=, record=, save_config()). Several threads may share one instrument: whole calls take turns, and each
gets its own frames. Use it as a context manager, or close() it, to close the device.)");
    NewOnlyWithInit(instrument);
    instrument
        .def(py::init<std::optional<int>, uint32_t, std::optional<std::string>,
                      std::optional<std::string>, std::optional<std::string>,
                      std::optional<long long>, bool, std::optional<std::string>,
                      std::vector<std::string>, std::optional<std::string>>(),
             "simulate"_a = py::none(), "sim_seed"_a = 1, "replay"_a = py::none(),
             "record"_a = py::none(), "config"_a = py::none(), "timeout_ms"_a = py::none(),
             "sim_real_time"_a = false, py::kw_only(), "device"_a = py::none(),
             "sim_fault"_a = std::vector<std::string>{}, "record_replies"_a = py::none(),
             R"(Open an instrument and start it up.

simulate: 1..4 for the simulated instrument with that many chips; None for the real one.
sim_seed: seed of the simulated instrument.
replay: a reply-script file to replay instead of an instrument (not with simulate).
record: write every output report to this file as reply-script lines; a line that cannot be
  written whole warns (InstrumentWarning) at the end of that call, and the recording stops.
config: the Config.json to load and save_config() to; None: no Config.json is read or
  written, the settings start from the built-in ones.
timeout_ms: read time-out of one reply, 0 to 2147483647; None: the default.
sim_real_time: simulated exchanges take as long as the instrument's would.
device: path or serial number of the real instrument to open; None: the first.
sim_fault: simulator faults, each "drop=N", "error=CHIP", "bad-check=BLOCK" or
  "unplug-after=N" (needs simulate).
record_replies: write every input report read to this file as a replay file, each line with
  its time as a comment, so that replay= plays the run back.
Raises NotDetected when no instrument answered, ValueError for an unusable choice.)")
        .def("close", &PyInstrument::Close,
             "Close the instrument; closing again does nothing. Any later use raises ValueError.")
        .def_property_readonly("closed", &PyInstrument::Closed, "True once close() was called.")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](PyInstrument& self, const py::object&, const py::object&,
                            const py::object&) { self.Close(); })
        .def("stop", &PyInstrument::Stop,
             "End the running capture or series after the chip frame in hand, keeping what it "
             "took. Any thread, and an on_frame callback, may call it.")
        .def("info", &PyInstrument::Info,
             "Dict with 'device_status', 'trim_status' and 'firmware': the three lines of "
             "`sorvain-cli info`.")
        .def("trim", &PyInstrument::Trim,
             "The calibration in use as a dict: the same object `sorvain-cli trim` prints.")
        .def("capture", &PyInstrument::Capture, "frames"_a = 1,
             R"(Press "Capture" `frames` times (1 to 1000000).

Returns int32 array (frames, chips, rows, cols) of corrected values, one slot for each chip
asked for (the ticked channels of the installed chips) and any other that delivered, in
ascending order; frames go straight into it as they arrive. last_metadata['complete'] is the
(frames, chips) bool array of the frames that arrived whole; a frame that fell short is
returned as it came (zeros where nothing came) with an IncompleteFramesWarning.
csv=, tiff=, regions_csv=, fits_csv=: data files to write, the same as sorvain-cli capture
--csv, --tiff, --regions-csv and --fits-csv write (the last two need regions in use); any other
data output by its name, as sorvain-cli --output ID=FILE. A name that is empty, a folder, in a
folder that is missing or cannot be written, or the same for two raises ValueError before the
run.
Ctrl+C ends it at the chip exchange that runs and raises KeyboardInterrupt with the frames so
far as its attribute frames.)")
        .def("kinetic", &PyInstrument::Kinetic, "count"_a, "interval_ms"_a,
             "on_frame"_a = py::none(), py::kw_only(), "series_file"_a = py::none(),
             R"(Run one kinetic series of `count` captures (1 to 1000000), `interval_ms` apart (0 to
86400000), the ranges of sorvain-cli kinetic --count and --interval-ms.

on_frame(index, chip, frame) is called as each chip frame arrives (index counts captures
from 0, frame is a (rows, cols) int32 array). It may read the settings and call stop();
any other call of the instrument from inside it raises RuntimeError. Raising StopSeries in
it ends the series and returns the frames so far; any other exception ends the series and
propagates, as Ctrl+C does, with the frames so far as its attributes frames, mean and std.
Frames that fell short are returned and warned of as capture() does.
csv=, tiff=, regions_csv=, fits_csv=: data files to write, as capture() takes them.
series_file: the series' text file (its row lines and average blocks) is written only when
  asked: True for KineticData/KineticFrameData_<time>.txt below the working folder, as the
  window and sorvain-cli write it, or a path for that file (an earlier file or link of that
  name is replaced, a device or FIFO written through); last_metadata['series_file'] names it.
  None or False: no series file.
A file name that is empty, a folder, in a folder that is missing or cannot be written, or one
that two of the files (the CSV's summary included) share raises ValueError before the run, as
sorvain-cli refuses it.
Returns (frames, mean, std): frames as capture() gives them, and the per-pixel mean and
sample standard deviation (n-1) over the complete frames, each (chips, rows, cols) float64, the
same figures as the CSV summary; NaN where a chip has too few complete frames.)")
        .def("run_protocol", &PyInstrument::RunProtocol, "protocol"_a, "out"_a = py::none(),
             "on_step"_a = py::none(), py::kw_only(), "confirm"_a = py::none(),
             R"(Run a protocol (a file's path, or a dict of the file's form) into a new run folder
Runs/<time>_<name>/ below `out` (None: the working folder), as `sorvain-cli run` does. A regions
file a step names is found beside the protocol's file, or for a dict in the working folder.

on_step(index, manifest) is called as each step (numbered from 1) begins and ends, with the
manifest as a dict; raising in it stops the run and the exception propagates. confirm(text)
answers a prompt step: True goes on, False stops the run; None confirms every prompt. stop()
ends the running step as a stopped series ends and leaves the rest not run.
Returns {'folder', 'manifest' (as manifest.json holds it), 'steps'}: for each step, what
kinetic() returns for a series, what capture() returns for a capture, None for the others.
A step that did not do all it asked ends the run and is warned of with InstrumentWarning;
ValueError when the protocol is refused, before the instrument is touched.)")
        .def_property_readonly(
            "last_metadata", &PyInstrument::LastMetadata,
            R"(Metadata of the last capture() or kinetic(): 'chips', 'complete' (bool array
(frames, chips): True where that chip's frame arrived whole), 'frames' (the per-frame columns, a
(frames, chips) numpy array each: capture (from 0), chip, complete, rows (that arrived),
wall_time (s since the epoch), monotonic_time (s), temperature, int_time (ms), sum, average (the
integer frame average the text prints) and mean (exact), both NaN for an incomplete frame,
saturated (pixels at the chip's full scale: raw high byte 255), flagged (pixels whose
consistency code is not 0); a frame never taken holds NaN and zeros), 'settings' (those in
force at the first frame), 'run' (the provenance lines the data files carry: program, real or
simulated with seed and faults, serial, device path, firmware, trim source and SHA-256,
settings, count and interval asked for, time zone), 'regions' (numpy structured array, one row
per chip frame and region in use, with the regions CSV's columns, NaN where the CSV is empty;
pandas.DataFrame takes it) and, after a series, 'series_averages' (frame average of each chip's
per-pixel averages).)")
        .def_property_readonly(
            "regions",
            [](py::object self) {
                // The view gets a function and not the instrument itself, so calling it after
                // close() raises the usual ValueError. Capturing self keeps the Python object
                // alive while the view exists, and Raise turns outcomes into the same exceptions
                // as elsewhere.
                return RegionsView([self] { return self.cast<PyInstrument&>().Open(); }, &Raise);
            },
            "The regions of interest in use (sorvain.Regions): load, add, remove, save, "
            "set_background.")
        .def_property_readonly("messages", &PyInstrument::Messages,
                               "Every message box text shown so far, start-up's included.")
        .def_property_readonly(
            "int_time",
            [](py::object self) { return ChannelValues(self, ChannelValues::Kind::IntTime); },
            "Integration time in ms per channel: int_time[1] = 5 is \"Set\" of channel 1 with "
            "OK on \"5\", checked as the dialog checks it (ValueError when refused).")
        .def_property_readonly(
            "binning",
            [](py::object self) { return ChannelValues(self, ChannelValues::Kind::Binning); },
            "Binning item 0..15 per channel: binning[2] = 3 selects item 3 of channel 2's list.")
        .def_property(
            "gain",
            [](PyInstrument& self) {
                // Radio position 0 is low gain, the same numbering Instrument::SetGain() uses when
                // it passes 0 for low and 1 for high.
                return self.Snapshot().settings.GainRadio() == 0 ? "low" : "high";
            },
            [](PyInstrument& self, const std::string& gain) {
                // Checked here because the instrument only gets a yes or no: without this test a
                // misspelt "High" would silently select low gain.
                if (gain != "low" && gain != "high")
                    throw py::value_error("gain takes \"low\" or \"high\"");
                self.Do([&](Instrument& i) { return i.SetGain(gain == "high"); });
            },
            "The gain radio: \"low\" or \"high\".")
        .def_property(
            "frame_size",
            [](PyInstrument& self) { return FrameWidthFor(self.Snapshot().settings.g_nFrameSize); },
            [](PyInstrument& self, int edge) {
                self.Do([&](Instrument& i) { return i.SetFrameSize(edge); });
            },
            "The frame-size radio: 12 or 24.")
        .def_property(
            "channels",
            [](PyInstrument& self) {
                const Settings s = self.Snapshot().settings;
                std::vector<int> ticked;
                // Channels 1 and 3 ticked give [1, 3], a list that can be assigned back as it is
                // without clicking a box.
                for (int n = 1; n <= 4; ++n)
                    if (s.g_bChanSelected[n - 1] != 0)
                        ticked.push_back(n);
                return ticked;
            },
            [](PyInstrument& self, const std::vector<int>& channels) {
                self.Do([&](Instrument& i) { return i.SetChannels(channels); });
            },
            "The ticked channel boxes, numbered 1..4; setting clicks the boxes that differ "
            "(ValueError for a box the chip count disables).")
        .def_property(
            "pipeline", [](PyInstrument& self) { return self.Snapshot().settings.m_bPipeMode; },
            [](PyInstrument& self, bool on) {
                self.Do([&](Instrument& i) { return i.SetPipeline(on); });
            },
            "The pipeline mode box.")
        .def(
            "set_channel_map",
            [](PyInstrument& self, std::optional<std::array<std::array<int, 3>, 2>> rows,
               std::optional<bool> remap) {
                self.Do([&](Instrument& i) { return i.SetChannelMap(rows, remap); });
            },
            "rows"_a = py::none(), "remap"_a = py::none(),
            R"("Channel map setup" closed with OK.

rows: two rows of (channel, chip, led), numbered from 1 as the dialog shows them; None keeps
the current rows. remap: the remap switch; None keeps it.)")
        .def(
            "temperature",
            [](PyInstrument& self) {
                float celsius = 0.0f;
                // Raises if the reading showed a message box, so the starting value of 0 is not
                // returned as a temperature.
                self.Do([&](Instrument& i) { return i.Temperature(celsius); });
                return celsius;
            },
            "Read the sensor temperature now, in degrees Celsius.")
        .def(
            "auto_expose",
            [](PyInstrument& self, double target, std::optional<std::vector<int>> chips) {
                std::vector<ChipExposure> chosen;
                self.Do([&](Instrument& i) {
                    // None becomes an empty list, which stands for every ticked chip; an empty
                    // list given by the caller therefore means the same.
                    return i.AutoExpose(target, chips.value_or(std::vector<int>{}), chosen);
                });
                py::dict out;
                for (const ChipExposure& e : chosen) {
                    py::dict d;
                    d["int_time_ms"] = e.ms;
                    // A chip for which no peak was measured gets None here, so it cannot be
                    // mistaken for a peak of 0.
                    d["peak"] = e.peak ? py::object(py::float_(*e.peak)) : py::none();
                    d["trials"] = e.trials;
                    d["reached"] = e.end == ExposureEnd::Reached;
                    d["note"] = ExposureEndText(e.end, ExposureLimits{});
                    out[py::int_(e.chip)] = d;
                }
                return out;
            },
            "target"_a = 0.8, "chips"_a = py::none(),
            R"(Choose each chip's integration time so that its robust peak (the 99.5th percentile
of its corrected pixels, or its brightest region's mean when regions are in use) reaches
`target` of the converter's full scale without a saturated pixel, from at most 6 trial
frames that go to no output; the times are set as "Set" sets them.

chips: the chips to expose (ticked ones, numbered 1..4); None: every ticked chip.
Returns {chip: {'int_time_ms', 'peak' (fraction of full scale), 'trials', 'reached' (False
when the target could not be reached within the limits), 'note' (why not)}}.)")
        .def(
            "save_config",
            [](PyInstrument& self, std::optional<std::string> path) {
                self.Do([&](Instrument& i) { return i.SaveConfig(path.value_or("")); });
            },
            "path"_a = py::none(),
            R"(Save the settings as the window does when it closes: to path, or to the
Config.json given as config= when path is None (ValueError when neither was given).)");

    // A function of the module and not of Instrument, so instruments can be listed before one of
    // them is opened. Its path or serial number can then be given as device=.
    m.def("list_instruments", &ListInterfaces, py::kw_only(), "simulate"_a = py::none(),
          R"(The instrument's interfaces this system sees, as sorvain-cli list prints them: one
dict per interface with 'path', 'serial_number', 'manufacturer', 'product' and 'access'
("can open", or why not). simulate: list the simulated instrument instead.)");
}
