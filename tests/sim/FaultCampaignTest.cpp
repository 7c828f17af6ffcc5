#include <malloc.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "calibration/PixelCorrection.h"
#include "protocol/Catalogue.h"
#include "support/ControlledSim.h"
#include "support/RowReplies.h"
#include "support/TempFolder.h"

// Faults of every kind through the simulated instrument, each followed by plugging it back:
// the texts the user is shown, every row that arrived where it belongs in the output text, the
// series file and the log, and a session that works again.
namespace sorvain {
namespace {

namespace fs = std::filesystem;

// One line of the output text, the series file or the log, in a form the wire can predict:
// a row under the header of its chip, a mark of an incomplete frame, a row of a series
// average. Capture-settings lines are left out; anything else is kept as it stands.
struct Line {
    enum Kind { Row, Mark, Average, Other } kind = Other;
    int chip = 0;
    int frameSet = 0;  // from the header of a series frame
    int row = 0;
    std::vector<int64_t> values{};
    int64_t frameAverage = -1;  // on the last row of a frame or average
    std::string text{};         // marks and unknown lines

    friend bool operator==(const Line&, const Line&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Line& l) {
        if (l.kind == Mark || l.kind == Other)
            return out << (l.kind == Mark ? "mark \"" : "other \"") << l.text << "\"";
        out << (l.kind == Row ? "row " : "average row ") << l.row << " of chip " << l.chip;
        if (l.frameSet != 0)
            out << " (frame set " << l.frameSet << ")";
        out << ":";
        for (int64_t v : l.values)
            out << " " << v;
        if (l.frameAverage >= 0)
            out << " avg " << l.frameAverage;
        return out;
    }
};

std::vector<Line> ParseText(const std::string& text) {
    std::vector<Line> lines;
    int chip = 0;
    int frameSet = 0;
    bool average = false;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) {
        if (!s.empty() && s.back() == '\r')
            s.pop_back();
        if (s.empty() || s.starts_with("Temp (C): ") || s.starts_with(" Temp (C): "))
            continue;
        int n = 0;
        int k = 0;
        if (s.find(" frame incomplete: ") != std::string::npos) {
            lines.push_back({.kind = Line::Mark, .text = s});
        } else if (std::sscanf(s.c_str(), "Chip %d Kinetic Average:", &n) == 1 &&
                   s == "Chip " + std::to_string(n) + " Kinetic Average:") {
            chip = n;
            frameSet = 0;
            average = true;
        } else if (std::sscanf(s.c_str(), "Chip #%d Frame set #%d", &n, &k) >= 1 &&
                   s == "Chip #" + std::to_string(n) +
                            (k != 0 ? " Frame set #" + std::to_string(k) : "")) {
            chip = n;
            frameSet = k;
            average = false;
        } else {
            // Values, two blanks, the row number, maybe the frame average.
            Line line{
                .kind = average ? Line::Average : Line::Row, .chip = chip, .frameSet = frameSet};
            const size_t gap = s.find("  ");
            std::istringstream values(s.substr(0, gap));
            std::istringstream rest(gap == std::string::npos ? "" : s.substr(gap + 2));
            for (int64_t v = 0; values >> v;)
                line.values.push_back(v);
            std::string label;
            const bool parsed = values.eof() && rest >> line.row &&
                                (!(rest >> label) || (label == "Frame" && rest >> label &&
                                                      label.starts_with("average")));
            if (parsed && label.size() > 7)
                line.frameAverage = std::stoll(label.substr(7));
            else if (parsed && !label.empty())
                rest >> line.frameAverage;
            if (!parsed || line.values.empty() || !(rest >> std::ws).eof())
                line = {.kind = Line::Other, .text = s};
            lines.push_back(line);
        }
    }
    return lines;
}

// The one file in a folder; empty text when there is none or more than one.
std::string OnlyFileIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u) << folder;
    return files.size() == 1 ? test::ReadText(files[0]) : "";
}

// What the output should show, worked out from the frames asked for and the replies that were
// read, corrected with the calibration the session held when each reply arrived.
class WireModel : public FrameListener {
  public:
    explicit WireModel(Session& session) : m_session(session) {}

    // Each frame asked for, whether or not its request reached the wire: one that never got a
    // row is marked too.
    void OnChipRequested(const ChipRequested& event) override {
        m_items.push_back(Frame{.width = FrameWidthFor(m_session.State().g_nFrameSize),
                                .seriesFrame = m_session.State().g_nKineticFrames,
                                .chip = event.chip});
    }

    void OnRead(const Packet& reply) {
        const uint8_t type = reply[4];
        if (reply[2] != kCmdImage || reply[5] == 0xF1 || m_items.empty() ||
            !std::holds_alternative<Frame>(m_items.back()))
            return;
        const bool remapped = type == kTypeRemapped12 || type == kTypeRemapped24;
        int width = 0;
        if (remapped)
            width = type == kTypeRemapped12 ? 12 : 24;
        else if ((type & 0x0F) == 0x02 || (type & 0x0F) == 0x08)
            width = (type & 0x0F) == 0x02 ? 12 : 24;
        const int chip = (remapped ? reply[5] : type >> 4) + 1;
        const int row = remapped ? reply[6] : reply[5];
        // A reply that names no chip of the instrument or no row of a frame is dropped.
        if (width == 0 || chip < 1 || chip > 4 || row >= width)
            return;
        std::array<int32_t, 24> values{};
        std::array<int32_t, 24> codes{};
        const auto raw = std::span(reply).subspan(remapped ? 7 : 6, 2 * static_cast<size_t>(width));
        CorrectRow(m_session.TrimStore(), raw, width, remapped ? 1 : chip,
                   m_session.State().g_bLowGain, values, codes);
        Frame& frame = std::get<Frame>(m_items.back());
        frame.chip = chip;
        Line line{.kind = Line::Row,
                  .chip = chip,
                  .frameSet = frame.seriesFrame,
                  .row = row,
                  .values = {values.begin(), values.begin() + width}};
        for (int64_t v : line.values)
            frame.sum += v;
        frame.rows.push_back(line);
        // Only a frame whose rows all came in order prints its average.
        if (row == width - 1 && frame.Complete())
            frame.rows.back().frameAverage = frame.sum / (width * width);
    }

    void BeginSeries() { m_seriesStart = m_items.size(); }
    // The per-pixel averages of each chip's complete frames since the series began.
    void EndSeries(int chips) {
        std::vector<Line> block;
        for (int chip = 1; chip <= chips; ++chip) {
            int width = 12;
            int count = 0;
            std::vector<std::vector<int64_t>> sums(24, std::vector<int64_t>(24));
            for (size_t i = m_seriesStart; i < m_items.size(); ++i) {
                const auto* frame = std::get_if<Frame>(&m_items[i]);
                if (!frame || frame->chip != chip || !frame->Complete())
                    continue;
                width = frame->width;
                ++count;
                for (const Line& l : frame->rows)
                    for (int k = 0; k < width; ++k)
                        sums[l.row][k] += l.values[k];
            }
            int64_t total = 0;
            for (int r = 0; r < width; ++r) {
                Line line{.kind = Line::Average, .chip = chip, .row = r};
                for (int k = 0; k < width; ++k) {
                    line.values.push_back(sums[r][k] / std::max(count, 1));
                    total += line.values.back();
                }
                if (r == width - 1)
                    line.frameAverage = total / (width * width);
                block.push_back(line);
            }
        }
        m_items.push_back(block);
        m_seriesEnd = m_items.size();
    }

    // Every row in arrival order, each incomplete frame marked after its rows, and the series
    // averages where the series ended.
    std::vector<Line> Output() const { return Lines(0, m_items.size(), true); }
    std::vector<Line> Log() const { return Lines(0, m_items.size(), false); }
    std::vector<Line> SeriesFile() const { return Lines(m_seriesStart, m_seriesEnd, true); }

    // The frames of the last capture, by chip, when each of them arrived whole.
    std::vector<int> CompleteFramesAtTheEnd(size_t count) const {
        std::vector<int> chips;
        for (size_t i = m_items.size() - std::min(count, m_items.size()); i < m_items.size(); ++i)
            if (const auto* frame = std::get_if<Frame>(&m_items[i]); frame && frame->Complete())
                chips.push_back(frame->chip);
        return chips;
    }

  private:
    struct Frame {
        int width = 12;
        int seriesFrame = 0;
        int chip = 0;
        int64_t sum = 0;
        std::vector<Line> rows{};

        bool Complete() const {
            if (static_cast<int>(rows.size()) != width)
                return false;
            for (int r = 0; r < width; ++r)
                if (rows[r].row != r)
                    return false;
            return true;
        }
    };
    using Item = std::variant<Frame, std::vector<Line>>;

    std::vector<Line> Lines(size_t from, size_t to, bool averages) const {
        std::vector<Line> lines;
        for (size_t i = from; i < to; ++i) {
            if (const auto* block = std::get_if<std::vector<Line>>(&m_items[i])) {
                if (averages)
                    lines.insert(lines.end(), block->begin(), block->end());
                continue;
            }
            const Frame& frame = std::get<Frame>(m_items[i]);
            lines.insert(lines.end(), frame.rows.begin(), frame.rows.end());
            if (!frame.Complete())
                lines.push_back({.kind = Line::Mark,
                                 .text = "Chip #" + std::to_string(frame.chip) +
                                         " frame incomplete: " + std::to_string(frame.rows.size()) +
                                         " of " + std::to_string(frame.width) +
                                         " rows, left out of every average"});
        }
        return lines;
    }

    Session& m_session;
    std::vector<Item> m_items;
    size_t m_seriesStart = 0;
    size_t m_seriesEnd = 0;
};

// A session over a four-chip simulated instrument with all four channels ticked and the log on,
// in a folder of its own, with the wire watched from start-up on.
struct FaultCampaign : ::testing::Test {
    test::TempFolder temp;
    fs::path dir = temp.path();
    std::unique_ptr<test::ControlledSim> sim;
    std::unique_ptr<WireModel> model;
    int unplugAtRead = 0;  // the read after which another thread pulls the cable; 0: none
    int readsSeen = 0;

    // The session goes before its folder.
    void TearDown() override { sim.reset(); }

    void StartUp(const SimFaults& faults) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "Config.json")
            << R"({"ChanMask1":1,"ChanMask2":1,"ChanMask3":1,"ChanMask4":1})";
        sim = std::make_unique<test::ControlledSim>(SimConfig{.faults = faults}, dir, false);
        model = std::make_unique<WireModel>(*sim->session);
        unplugAtRead = 0;
        readsSeen = 0;
        sim->session->AddFrameListener(*model);
        sim->tap.onRead = [this](const Packet& reply) {
            model->OnRead(reply);
            if (++readsSeen == unplugAtRead)
                std::thread([this] { sim->controls->SetPlugged(false); }).join();
        };
        sim->session->StartUp();
        sim->Deliver();
        sim->session->SetLogEnabled(true);
    }

    // Switches faults on; replies are counted from here.
    void Strike(const SimFaults& faults) {
        sim->controls->SetFaults(faults);
        readsSeen = 0;
    }
    // Each action is followed by the removal or arrival it caused, as in the window.
    void Capture() {
        sim->session->Capture();
        sim->Deliver();
    }
    // A series of `frames` frames, ticked until it ends or `frames` ticks have passed;
    // `beforeTick` runs before each tick with the number of frames taken so far, `afterTick`
    // after it, before the reported arrivals and removals reach the session.
    void RunSeries(int frames, const std::function<void(int)>& beforeTick = {},
                   const std::function<void(int)>& afterTick = {}) {
        sim->session->OnKineticPropertiesOk(1, frames);
        model->BeginSeries();
        sim->session->StartKinetic();
        sim->Deliver();
        for (int tick = 1; tick <= frames && sim->session->SeriesRunning(); ++tick) {
            if (beforeTick)
                beforeTick(tick);
            sim->session->KineticTick();
            if (afterTick)
                afterTick(tick);
            sim->Deliver();
        }
        // A tick that was already queued when the series ended does nothing.
        sim->session->KineticTick();
        ASSERT_FALSE(sim->session->SeriesRunning());
        EXPECT_FALSE(sim->timer.running);
        model->EndSeries(4);
    }
    void Unplug() {
        sim->controls->SetPlugged(false);
        sim->Deliver();
    }
    void PlugBack(const SimFaults& faults = {}) {
        Unplug();
        sim->controls->SetFaults(faults);
        sim->controls->SetPlugged(true);
        sim->Deliver();
    }

    std::string ChipIds(int chips) const {
        std::string ids;
        for (int k = 0; k < chips; ++k)
            ids += (k == 0 ? "" : " ") + sim->instrument.ChipId(k);
        return ids;
    }
};

struct Case {
    const char* name;
    SimFaults atStartUp;
    std::function<void(FaultCampaign&)> fault;  // what happens after start-up
    std::vector<std::string> messages;          // shown from start-up until the fault is over
    std::string deviceStatus;                   // then
    std::string calibration;                    // then; "" when the ids follow
    int chipsLoaded = 4;                        // ids of the first chips after `calibration`
};

const char* const kF1 = "Error code 0xF1.  Sensor communication time out.";
const char* const kNotAttached = "KDR70 Device Not Attached";
const char* const kParity = "Packet parity error!";
const char* const kStartUpTrim = "Device Trim Loaded: ";
const char* const kArrivalTrim = "Device trim loaded: ";

std::string Incomplete(const std::string& chips) {
    return "Incomplete frames, left out of every average: " + chips;
}

std::string Lost(const std::string& how, const std::string& where) {
    return "Instrument lost (" + how + ") at " + where;
}

TEST_F(FaultCampaign, EveryFaultIsToldKeepsTheRowsThatArrivedAndPlugsBackWorking) {
    const Case cases[] = {
        {"no fault",
         {},
         [](FaultCampaign& f) { f.Capture(); },
         {},
         "KDR70 Device Detected",
         kStartUpTrim},
        {"unplugged in the start-up settings",
         {.unplugAfterReports = 20},
         [](FaultCampaign& f) { f.Capture(); },
         {kNotAttached},
         "Device Not Detected",
         kStartUpTrim},
        {"unplugged in the start-up EEPROM load",
         {.unplugAfterReports = 6},
         [](FaultCampaign& f) { f.Capture(); },
         {kNotAttached},
         "Device Not Detected",
         kStartUpTrim,
         1},
        {"unplugged in the EEPROM load on arrival",
         {},
         [](FaultCampaign& f) {
             f.PlugBack({.unplugAfterReports = 9});
             f.Capture();
         },
         {kNotAttached},
         "Device Not Detected",
         kArrivalTrim,
         2},
        {"unplugged in a capture",
         {},
         [](FaultCampaign& f) {
             f.Strike({.unplugAfterReports = 19});
             f.Capture();
         },
         {Incomplete("chip 2 (5 of 12 rows)"), Lost("removed", "chip 2; not taken: chips 3, 4")},
         "Device Not Detected",
         kStartUpTrim},
        {"unplugged in a 24x24 capture",
         {},
         [](FaultCampaign& f) {
             f.sim->session->SetFrameSize(1);
             f.Strike({.unplugAfterReports = 2 + 24 + 10});
             f.Capture();
         },
         {Incomplete("chip 2 (10 of 24 rows)"), Lost("removed", "chip 2; not taken: chips 3, 4")},
         "Device Not Detected",
         kStartUpTrim},
        {"link lost in a series",
         {},
         [](FaultCampaign& f) {
             f.Strike({.dropEveryNthReply = 2 * 50 + 2 + 24});  // the last row of chip 2
             f.RunSeries(5);
         },
         // The link stays closed: each later capture's first chip is asked and gives nothing.
         {Incomplete("chip 2 (11 of 12 rows)"),
          Lost("timed out", "capture 3 of the series, chip 2; not taken: chips 3, 4"),
          Incomplete("chip 1 (0 of 12 rows)"),
          Lost("timed out", "capture 4 of the series, chip 1; not taken: chips 2, 3, 4"),
          Incomplete("chip 1 (0 of 12 rows)"),
          Lost("timed out", "capture 5 of the series, chip 1; not taken: chips 2, 3, 4")},
         "ReadFile timeout",
         kStartUpTrim},
        {"unplugged in a series",
         {},
         [](FaultCampaign& f) {
             f.Strike({.unplugAfterReports = 2 * 50 + 2 + 12 + 7});
             f.RunSeries(5);
         },
         {Incomplete("chip 2 (7 of 12 rows)"),
          Lost("removed", "capture 3 of the series, chip 2; not taken: chips 3, 4"), kNotAttached},
         "Device Not Detected",
         kStartUpTrim},
        {"unplugged in a series and plugged back before the next tick",
         {},
         [](FaultCampaign& f) {
             f.Strike({.unplugAfterReports = 2 * 50 + 2 + 12 + 7});
             // Back before the session hears of the removal: its search finds the instrument,
             // so the series goes on without the frame that was cut short.
             f.RunSeries(5, {}, [&f](int) {
                 if (!f.sim->controls->Plugged())
                     f.sim->controls->SetPlugged(true);
             });
         },
         {Incomplete("chip 2 (7 of 12 rows)"),
          Lost("removed", "capture 3 of the series, chip 2; not taken: chips 3, 4")},
         "KDR70 Device Detected",
         kArrivalTrim},
        {"unplugged from another thread in a series",
         {},
         [](FaultCampaign& f) {
             f.unplugAtRead = 50 + 2 + 3 * 12 + 4;
             f.readsSeen = 0;
             f.RunSeries(5);
         },
         {Incomplete("chip 4 (4 of 12 rows)"), Lost("removed", "capture 2 of the series, chip 4"),
          kNotAttached},
         "Device Not Detected",
         kStartUpTrim},
        {"a middle row dropped",
         {},
         [](FaultCampaign& f) {
             f.Strike({.dropEveryNthReply = 2 + 12 + 6});  // and row 1 of chip 4
             f.Capture();
         },
         {Incomplete("chip 2 (11 of 12 rows), chip 4 (11 of 12 rows)")},
         "KDR70 Device Detected",
         kStartUpTrim},
        {"a first row dropped",
         {},
         [](FaultCampaign& f) {
             f.Strike({.dropEveryNthReply = 2 + 24 + 1});
             f.Capture();
         },
         {Incomplete("chip 3 (11 of 12 rows)")},
         "KDR70 Device Detected",
         kStartUpTrim},
        {"a last row dropped",
         {},
         [](FaultCampaign& f) {
             f.Strike({.dropEveryNthReply = 2 + 12});
             f.Capture();
         },
         {Incomplete("chip 1 (11 of 12 rows)"),
          Lost("timed out", "chip 1; not taken: chips 2, 3, 4")},
         "ReadFile timeout",
         kStartUpTrim},
        {"error 0xF1 from chip 3",
         {},
         [](FaultCampaign& f) {
             f.Strike({.errorF1ChipIndex = 2});
             f.Capture();
         },
         {kF1, Incomplete("chip 3 (0 of 12 rows)"), Lost("timed out", "chip 3; not taken: chip 4")},
         "ReadFile timeout",
         kStartUpTrim},
        {"bad check byte",
         {.badEepromCheckBlock = 1},
         [](FaultCampaign& f) { f.Capture(); },
         {kParity, kParity, kParity, kParity},
         "KDR70 Device Detected",
         kStartUpTrim},
        {"EEPROM blocks out of range",
         {.eepromBlockOutOfRange = true},
         [](FaultCampaign& f) { f.Capture(); },
         {},
         "KDR70 Device Detected",
         "Device Trim Data Not Loaded",
         0},
        {"rows naming chip 7",
         {},
         [](FaultCampaign& f) {
             f.sim->session->SetChannelMap(std::nullopt, true);
             f.Strike({.rowChipOutOfRange = true});
             f.Capture();
         },
         // Every reply was unusable, so no frame began: each chip asked for is said.
         {Incomplete("chip 1 (0 of 12 rows), chip 2 (0 of 12 rows), chip 3 (0 of 12 rows), "
                     "chip 4 (0 of 12 rows)")},
         "KDR70 Device Detected",
         kStartUpTrim},
        {"rows past the frame",
         {},
         [](FaultCampaign& f) {
             f.Strike({.rowNumberOutOfRange = true});
             f.Capture();
         },
         {Incomplete("chip 1 (2 of 12 rows), chip 2 (2 of 12 rows), chip 3 (2 of 12 rows), "
                     "chip 4 (2 of 12 rows)")},
         "KDR70 Device Detected",
         kStartUpTrim},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartUp(c.atStartUp);
        c.fault(*this);
        test::RecordingUiSink& ui = sim->ui;
        EXPECT_EQ(ui.MessageTexts(), c.messages);
        EXPECT_EQ(ui.deviceStatuses.back(), c.deviceStatus);
        EXPECT_EQ(ui.calibrationStatuses.back(),
                  c.calibration + (c.chipsLoaded > 0 ? ChipIds(c.chipsLoaded) : ""));

        // Plugged back, the instrument is brought up anew and captures whole frames.
        const size_t shown = ui.messages.size();
        PlugBack();
        EXPECT_EQ(ui.deviceStatuses.back(), "KDR70 Device Detected");
        EXPECT_EQ(ui.calibrationStatuses.back(), kArrivalTrim + ChipIds(4));
        Capture();
        EXPECT_EQ(sim->MessagesSince(shown), std::vector<std::string>{});
        EXPECT_EQ(ui.deviceStatuses.back(), "KDR70 Device Detected");
        EXPECT_EQ(model->CompleteFramesAtTheEnd(4), (std::vector<int>{1, 2, 3, 4}));

        // Every row that arrived, under its own chip, in the output, the log and the series.
        sim->session->SetLogEnabled(false);
        EXPECT_EQ(ParseText(ui.output), model->Output());
        EXPECT_EQ(ParseText(OnlyFileIn(dir / "LogData")), model->Log());
        if (fs::exists(dir / "KineticData")) {
            EXPECT_EQ(ParseText(OnlyFileIn(dir / "KineticData")), model->SeriesFile());
        }
    }
}

// Open descriptors in this process.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Bytes the heap has handed out and not taken back.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

TEST_F(FaultCampaign, UnplugAndPlugCyclesLeaveDescriptorsAndMemoryAsTheyWere) {
    StartUp({});
    test::RecordingUiSink& ui = sim->ui;
    sim->tap.onRead = nullptr;
    sim->tap.onWrite = nullptr;
    auto cycle = [&] {
        PlugBack();
        Capture();
        // What the recording sink keeps would grow by itself.
        ui.ForgetHistory();
    };
    for (int n = 0; n < 100; ++n)
        cycle();
    const int descriptors = OpenDescriptors();
    const size_t heap = HeapInUse();
    for (int n = 0; n < 200; ++n)
        cycle();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    // One chip's frame store (4.5 KiB) kept per cycle would add 0.9 MB. The session itself
    // should not grow at all; the simulator's pixel encoder fills a bounded lookup cache (2 KiB
    // a row) as its noise meets new values, which after the warm-up adds some 30 KiB here.
    // AddressSanitizer's allocator reports no figures (all zero); its leak checker stands in.
    if (heap > 0) {
        EXPECT_LT(HeapInUse(), heap + 256 * 1024);
    }
    // Every capture ran, and none fell short.
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(sim->session->Health(), RunHealth{});
}

}  // namespace
}  // namespace sorvain
