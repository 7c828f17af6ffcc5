// The sorvain Python module: the instrument's Session driven from Python, frames as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "python/Instrument.h"

namespace py = pybind11;
using namespace pybind11::literals;
using namespace sorvain;
using namespace sorvain::python;

namespace {

PyObject* g_instrumentError = nullptr;
PyObject* g_notDetected = nullptr;
PyObject* g_stopSeries = nullptr;

void Raise(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::Ok:
            return;
        case Outcome::Kind::Refused:
            throw py::value_error(outcome.text);
        case Outcome::Kind::Messages:
            PyErr_SetString(g_instrumentError, outcome.text.c_str());
            throw py::error_already_set();
        case Outcome::Kind::NotDetected:
            PyErr_SetString(g_notDetected, outcome.text.c_str());
            throw py::error_already_set();
    }
}

double Seconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

double Seconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

py::dict SettingsDict(const FrameSettings& s) {
    py::dict d;
    d["chips_installed"] = s.chipsInstalled;
    d["int_time"] = std::vector<float>(s.intTime.begin(), s.intTime.end());
    d["gain"] = s.lowGain != 0 ? "low" : "high";
    d["frame_size"] = FrameWidthFor(s.frameSizeRadio);
    d["binning"] = std::vector<int32_t>(s.binning.begin(), s.binning.end());
    d["series_frame"] = s.seriesFrame;
    d["series_running"] = s.seriesRunning;
    d["remap"] = s.remap;
    return d;
}

py::array_t<int32_t> FrameArray(const ChipShot& shot) {
    py::array_t<int32_t> a({shot.width, shot.width});
    std::copy(shot.values.begin(), shot.values.end(), a.mutable_data());
    return a;
}

// Frames of the call as (captures, chips, rows, cols), chips in ascending order; a chip that
// missed a capture keeps zeros there, and its metadata says so.
struct Gathered {
    py::array_t<int32_t> frames;
    py::dict metadata;
};

Gathered Gather(const FrameCollector& collected, int fallbackWidth) {
    const auto& shots = collected.Shots();
    std::vector<int> chips;
    int width = fallbackWidth;
    for (const ChipShot& shot : shots) {
        if (std::find(chips.begin(), chips.end(), shot.chip) == chips.end())
            chips.push_back(shot.chip);
        width = shot.width;
    }
    std::sort(chips.begin(), chips.end());
    int captures = collected.Captures();
    for (const ChipShot& shot : shots)
        captures = std::max(captures, shot.capture + 1);
    const py::ssize_t nc = static_cast<py::ssize_t>(chips.size());
    py::array_t<int32_t> frames({static_cast<py::ssize_t>(captures), nc,
                                 static_cast<py::ssize_t>(width), static_cast<py::ssize_t>(width)});
    std::fill_n(frames.mutable_data(), frames.size(), 0);
    py::list perFrame;
    for (const ChipShot& shot : shots) {
        const auto index = std::find(chips.begin(), chips.end(), shot.chip) - chips.begin();
        if (shot.width == width) {
            int32_t* out = frames.mutable_data(shot.capture, index, 0, 0);
            std::copy(shot.values.begin(), shot.values.end(), out);
        }
        py::dict m;
        m["capture"] = shot.capture;
        m["chip"] = shot.chip;
        m["wall_time"] = Seconds(shot.time.wall);
        m["monotonic_time"] = Seconds(shot.time.monotonic);
        m["temperature"] = shot.temperature;
        m["sum"] = shot.sum;
        m["average"] = shot.average ? py::object(py::int_(*shot.average)) : py::object(py::none());
        m["mean"] = shot.mean ? py::object(py::float_(*shot.mean)) : py::object(py::none());
        m["complete"] = shot.complete;
        m["saturated"] = shot.saturated;
        m["flagged"] = shot.flagged;
        m["settings"] = SettingsDict(shot.settings);
        perFrame.append(m);
    }
    py::dict metadata;
    metadata["chips"] = chips;
    metadata["frames"] = perFrame;
    if (!collected.SeriesAverages().empty())
        metadata["series_averages"] = collected.SeriesAverages();
    return {frames, metadata};
}

// Runs f with the interpreter lock released, so other Python threads go on meanwhile.
template <typename F>
auto Release(F&& f) {
    py::gil_scoped_release release;
    return f();
}

// The Python object: the instrument, the last call's metadata and the Python side of the hooks.
class PyInstrument {
  public:
    PyInstrument(std::optional<int> simulate, uint32_t simSeed, std::optional<std::string> replay,
                 std::optional<std::string> record, std::optional<std::string> config,
                 std::optional<int> timeoutMs, bool simRealTime) {
        OpenOptions options;
        options.choice.simulateChips = simulate;
        options.choice.simSeed = simSeed;
        options.choice.realTime = simRealTime;
        options.choice.replayFile = replay.value_or("");
        options.recordFile = record.value_or("");
        options.configFile = config.value_or("");
        options.timeoutMs = timeoutMs;
        if (simulate && (*simulate < 1 || *simulate > 4))
            throw py::value_error("simulate takes 1 to 4 chips");
        Outcome outcome;
        {
            py::gil_scoped_release release;
            m_instrument = std::make_unique<Instrument>(options, outcome);
        }
        Raise(outcome);
    }

    py::dict Info() {
        const Instrument::Info info = Release([&] { return m_instrument->GetInfo(); });
        py::dict d;
        d["device_status"] = info.deviceStatus;
        d["trim_status"] = info.calibrationStatus;
        d["firmware"] = info.firmware;
        return d;
    }

    py::object Trim() {
        const std::string text = Release([&] { return m_instrument->TrimJson(); });
        return py::module_::import("json").attr("loads")(text);
    }

    py::array_t<int32_t> Capture(int frames) {
        const Instrument::FrameHook hook = Hook(py::none());
        const Outcome outcome = Release([&] { return m_instrument->Capture(frames, hook); });
        return Finish(outcome);
    }

    py::tuple Kinetic(int count, int intervalMs, py::object onFrame) {
        const Instrument::FrameHook hook = Hook(onFrame);
        const Outcome outcome = Release([&] {
            return m_instrument->Kinetic(count, intervalMs, hook, [this] { return KeepGoing(); });
        });
        py::array_t<int32_t> frames = Finish(outcome);
        return py::make_tuple(frames, Statistic(frames, false), Statistic(frames, true));
    }

    py::dict LastMetadata() const { return m_metadata; }

    std::vector<std::string> Messages() {
        return Release([&] { return m_instrument->Messages(); });
    }

    SessionSnapshot Snapshot() {
        return Release([&] { return m_instrument->Snapshot(); });
    }

    void Do(const std::function<Outcome(Instrument&)>& call) {
        Raise(Release([&] { return call(*m_instrument); }));
    }

  private:
    // Takes the lock back for Python: a signal or a raising callback ends the call.
    bool KeepGoing() {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
            m_pending = std::make_unique<py::error_already_set>();
            return false;
        }
        return true;
    }

    // The hook borrows onFrame, which the caller holds for the whole call: copies of the hook
    // are made without the interpreter lock.
    Instrument::FrameHook Hook(py::handle onFrame) {
        m_pending.reset();
        return [this, onFrame](const ChipShot& shot) {
            py::gil_scoped_acquire acquire;
            if (m_pending)
                return false;
            if (PyErr_CheckSignals() != 0) {
                m_pending = std::make_unique<py::error_already_set>();
                return false;
            }
            if (onFrame.is_none())
                return true;
            try {
                onFrame(shot.capture, shot.chip, FrameArray(shot));
            } catch (py::error_already_set& e) {
                // StopSeries only ends the call: the frames so far are its result.
                if (e.matches(g_stopSeries))
                    return false;
                m_pending = std::make_unique<py::error_already_set>(std::move(e));
                return false;
            }
            return true;
        };
    }

    py::array_t<int32_t> Finish(const Outcome& outcome) {
        const SessionSnapshot now = Snapshot();
        Gathered g = Gather(m_instrument->Collected(), FrameWidthFor(now.settings.g_nFrameSize));
        m_metadata = g.metadata;
        if (m_pending) {
            std::unique_ptr<py::error_already_set> pending = std::move(m_pending);
            pending->restore();
            throw py::error_already_set();
        }
        Raise(outcome);
        return g.frames;
    }

    // Per chip and pixel over the complete frames, from the one statistics home: the mean, or
    // the sample standard deviation (n-1); NaN where a chip has too few frames for it.
    py::array_t<double> Statistic(const py::array_t<int32_t>& frames, bool sd) const {
        const py::ssize_t chips = frames.shape(1);
        const py::ssize_t width = frames.shape(2);
        py::array_t<double> out({chips, width, width});
        std::fill_n(out.mutable_data(), out.size(), std::nan(""));
        const std::vector<int> numbers = m_metadata["chips"].cast<std::vector<int>>();
        const SeriesStatistics& stats = m_instrument->Collected().Statistics();
        for (py::ssize_t c = 0; c < chips; ++c) {
            const SeriesStatistics::Chip& chip = stats.Of(numbers[static_cast<size_t>(c)]);
            if (chip.width != width || chip.frames == 0)
                continue;
            double* data = out.mutable_data(c, 0, 0);
            for (size_t i = 0; i < chip.pixels.size(); ++i) {
                const auto& m = chip.pixels[i];
                data[i] = sd ? SeriesStatistics::SampleSd(m, chip.frames).value_or(std::nan(""))
                             : m.mean;
            }
        }
        return out;
    }

    std::unique_ptr<Instrument> m_instrument;
    py::dict m_metadata;
    std::unique_ptr<py::error_already_set> m_pending;
};

// int_time[ch] and binning[ch]: a channel's value, numbered from 1 as the window numbers them.
class ChannelValues {
  public:
    enum class Kind { IntTime, Binning };
    ChannelValues(PyInstrument& owner, Kind kind) : m_owner(owner), m_kind(kind) {}

    py::object Get(int channel) {
        const Settings s = m_owner.Snapshot().settings;
        const size_t k = Index(channel);
        if (m_kind == Kind::IntTime)
            return py::float_(s.g_fIntTime[k]);
        return py::int_(s.g_nTxBin[k]);
    }

    void Set(int channel, const py::object& value) {
        Index(channel);
        if (m_kind == Kind::IntTime) {
            // The dialog checks its edit's text.
            const std::string text = py::str(value);
            m_owner.Do([&](Instrument& i) { return i.SetIntTime(channel, text); });
            return;
        }
        const int v = value.cast<int>();
        m_owner.Do([&](Instrument& i) { return i.SetBinning(channel, v); });
    }

    std::vector<py::object> All() {
        std::vector<py::object> values;
        for (int n = 1; n <= 4; ++n)
            values.push_back(Get(n));
        return values;
    }

  private:
    static size_t Index(int channel) {
        if (channel < 1 || channel > 4)
            throw py::index_error("channels are numbered 1 to 4");
        return static_cast<size_t>(channel - 1);
    }

    PyInstrument& m_owner;
    Kind m_kind;
};

}  // namespace

PYBIND11_MODULE(sorvain, m) {
    m.doc() =
        "The Sorvain instrument from Python: the same session as the window and sorvain-cli,\n"
        "with frames as numpy arrays.";

    g_instrumentError = PyErr_NewExceptionWithDoc(
        "sorvain.InstrumentError",
        "A message the window would show as a box; the text is the box's text.", nullptr, nullptr);
    g_notDetected = PyErr_NewExceptionWithDoc("sorvain.NotDetected",
                                              "No instrument answered when the session started.",
                                              g_instrumentError, nullptr);
    g_stopSeries = PyErr_NewExceptionWithDoc(
        "sorvain.StopSeries",
        "Raised by an on_frame callback to end the series and return the frames so far.", nullptr,
        nullptr);
    m.attr("InstrumentError") = py::handle(g_instrumentError);
    m.attr("NotDetected") = py::handle(g_notDetected);
    m.attr("StopSeries") = py::handle(g_stopSeries);

    py::class_<ChannelValues>(m, "ChannelValues",
                              "Per-channel values, indexed by channel number 1..4.")
        .def("__getitem__", &ChannelValues::Get, "channel"_a)
        .def("__setitem__", &ChannelValues::Set, "channel"_a, "value"_a)
        .def("__len__", [](const ChannelValues&) { return 4; })
        .def("__repr__", [](ChannelValues& v) { return py::str(py::cast(v.All())); });

    py::class_<PyInstrument>(m, "Instrument", R"(An instrument session.

Opens the real instrument (or a simulated one, or a replay file) and runs the start-up
sequence, as the window does when it starts. Every call below runs the same action as the
window; a message box the action would show raises InstrumentError, and start-up's boxes,
which only inform, are kept in `messages`. Exchanges run with the interpreter lock released,
and Ctrl+C ends a capture or series at the next chip frame.)")
        .def(py::init<std::optional<int>, uint32_t, std::optional<std::string>,
                      std::optional<std::string>, std::optional<std::string>, std::optional<int>,
                      bool>(),
             "simulate"_a = py::none(), "sim_seed"_a = 1, "replay"_a = py::none(),
             "record"_a = py::none(), "config"_a = py::none(), "timeout_ms"_a = py::none(),
             "sim_real_time"_a = false,
             R"(Open an instrument and start it up.

simulate: 1..4 for the simulated instrument with that many chips; None for the real one.
sim_seed: seed of the simulated instrument.
replay: a reply-script file to replay instead of an instrument.
record: write every output report to this file as reply-script lines.
config: the Config.json to load and save; None: where sorvain-cli finds it.
timeout_ms: read time-out of one reply; None: the default.
sim_real_time: simulated exchanges take as long as the instrument's would.
Raises NotDetected when no instrument answered, ValueError for an unusable choice.)")
        .def("info", &PyInstrument::Info,
             "Dict with 'device_status', 'trim_status' and 'firmware': the three lines of "
             "`sorvain-cli info`.")
        .def("trim", &PyInstrument::Trim,
             "The calibration in use as a dict: the same object `sorvain-cli trim` prints.")
        .def("capture", &PyInstrument::Capture, "frames"_a = 1,
             R"(Press "Capture" `frames` times.

Returns int32 array (frames, chips, rows, cols) of corrected values for the chips that
answered (the ticked channels), chips in ascending order. Metadata in `last_metadata`.)")
        .def("kinetic", &PyInstrument::Kinetic, "count"_a, "interval_ms"_a,
             "on_frame"_a = py::none(),
             R"(Run one kinetic series of `count` captures, `interval_ms` apart.

on_frame(index, chip, frame) is called as each chip frame arrives (index counts captures
from 0, frame is a (rows, cols) int32 array). Raising StopSeries in it ends the series and
returns the frames so far; any other exception ends the series and propagates.
Returns (frames, mean, std): frames as capture() gives them, and the per-pixel mean and
sample standard deviation (n-1) over the complete frames, each (chips, rows, cols) float64, the
same figures as the CSV summary; NaN where a chip has too few complete frames.)")
        .def_property_readonly(
            "last_metadata", &PyInstrument::LastMetadata,
            R"(Metadata of the last capture() or kinetic(): 'chips', 'frames' (one dict per chip
frame: capture, chip, wall_time (s since the epoch), monotonic_time (s), temperature, sum,
average (the integer frame average the text prints) and mean (exact), both None for an
incomplete frame, complete, saturated (pixels at the chip's full scale: raw high byte 255),
flagged (pixels whose consistency code is not 0), settings in force) and, after a series,
'series_averages' (frame average of each chip's per-pixel averages).)")
        .def_property_readonly("messages", &PyInstrument::Messages,
                               "Every message box text shown so far, start-up's included.")
        .def_property_readonly(
            "int_time",
            [](PyInstrument& self) { return ChannelValues(self, ChannelValues::Kind::IntTime); },
            py::keep_alive<0, 1>(),
            "Integration time in ms per channel: int_time[1] = 5 is \"Set\" of channel 1 with "
            "OK on \"5\", checked as the dialog checks it (ValueError when refused).")
        .def_property_readonly(
            "binning",
            [](PyInstrument& self) { return ChannelValues(self, ChannelValues::Kind::Binning); },
            py::keep_alive<0, 1>(),
            "Binning item 0..15 per channel: binning[2] = 3 selects item 3 of channel 2's list.")
        .def_property(
            "gain",
            [](PyInstrument& self) {
                return self.Snapshot().settings.GainRadio() == 0 ? "low" : "high";
            },
            [](PyInstrument& self, const std::string& gain) {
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
                self.Do([&](Instrument& i) { return i.Temperature(celsius); });
                return celsius;
            },
            "Read the sensor temperature now, in degrees Celsius.")
        .def(
            "save_config",
            [](PyInstrument& self) { self.Do([](Instrument& i) { return i.SaveConfig(); }); },
            "Save the settings to Config.json, as the window does when it closes.");
}
