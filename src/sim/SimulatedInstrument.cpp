/*
 * Plays a HID instrument in memory, answering each command written to it with the reply packets a
 * host would then read. Write passes a framed command to Handle, whose handlers change chip
 * settings or put replies in m_pending, and Read hands them out one per call. Captures build a
 * noisy scene of corrected values and let each chip's encoder turn them back into raw bytes, so
 * the host's own correction brings the scene out again. The public calls take m_mutex and the
 * handlers below Write rely on it being held, while the device watch has its own mutex so that
 * events go out after m_mutex is released.
 */
#include "sim/SimulatedInstrument.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <random>

#include "protocol/Catalogue.h"
#include "sim/CaptureNoise.h"
#include "sim/SimChipTrim.h"

namespace sorvain {
namespace {

constexpr char kOtherDevicePath[] = "sim:keyboard";
constexpr int kDarkLevel = 100;  // corrected zero level

// Where each chip's light spot sits, as a share of the frame edge.
constexpr std::array<std::array<double, 2>, 4> kSpotCentre{
    {{0.30, 0.30}, {0.70, 0.35}, {0.35, 0.70}, {0.68, 0.66}}};

// The top byte is widened to unsigned before its shift because it reaches the sign bit of an int;
// the lower three cannot. Bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
float LittleEndianFloat(const uint8_t* b) {
    return std::bit_cast<float>(static_cast<uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16)) |
                                (static_cast<uint32_t>(b[3]) << 24));
}

}  // namespace

SimulatedInstrument::SimulatedInstrument(SimConfig config)
    : m_config(config), m_noise(config.seed) {
    m_config.chips = std::clamp(m_config.chips, 1, 4);
    // All four chips are made whatever the configured count, so SetChips can raise it later
    // without building anything. Trim and encoder come from the same blocks that the EEPROM query
    // sends, which is what makes the raw pixels correct back to the scene.
    for (int k = 0; k < 4; ++k) {
        Chip& chip = m_chips[k];
        chip.blocks = EepromBlocksOf(MakeSimEepromImage(m_config.seed, k));
        chip.trim = DecodeSimTrim(chip.blocks);
        chip.encoder = std::make_unique<SimPixelEncoder>(chip.trim);
    }
}

// Stops the instrument's reports when the front end lets go of it.
class SimulatedInstrument::Watch : public DeviceWatch {
  public:
    // There is one handler slot, so a new watch replaces the handler before it.
    Watch(SimulatedInstrument& instrument, DeviceEventHandler handler) : m_instrument(instrument) {
        const std::lock_guard lock(m_instrument.m_watchMutex);
        m_instrument.m_watchHandler = std::move(handler);
    }
    // Taking the mutex waits for a handler that is running on another thread; once the slot is
    // empty, Notify calls nothing.
    ~Watch() override {
        const std::lock_guard lock(m_instrument.m_watchMutex);
        m_instrument.m_watchHandler = nullptr;
    }

  private:
    // Held by reference: the instrument must outlive its watch.
    SimulatedInstrument& m_instrument;
};

std::vector<HidInterfaceInfo> SimulatedInstrument::Enumerate() {
    const std::lock_guard lock(m_mutex);
    // An unrelated device comes first, as on a real machine.
    std::vector<HidInterfaceInfo> found{
        {kOtherDevicePath, 0x046D, 0xC31C, true, "", "Simulated", "Keyboard"}};
    // While unplugged, only the other device is listed.
    if (!m_unplugged)
        found.push_back({kPath, kVendorId, kProductId, true, "SIM" + std::to_string(m_config.seed),
                         "Sorvain", "Simulated instrument"});
    return found;
}

bool SimulatedInstrument::Open(const std::string& path) {
    const std::lock_guard lock(m_mutex);
    m_open = path == kPath && !m_unplugged;
    // Replies left from an earlier session would otherwise be read as answers to the first command
    // of this one. Close leaves them in place and relies on this.
    m_pending.clear();
    return m_open;
}

void SimulatedInstrument::Close() {
    const std::lock_guard lock(m_mutex);
    m_open = false;
}

bool SimulatedInstrument::IsOpen() const {
    const std::lock_guard lock(m_mutex);
    return m_open;
}

void SimulatedInstrument::Cancel() {
    {
        // The flag is set under the lock so that a Read between testing its condition and going to
        // sleep cannot miss the wake-up.
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

bool SimulatedInstrument::Write(std::span<const uint8_t> report) {
    const std::lock_guard lock(m_mutex);
    if (!m_open || m_unplugged || m_cancelled || report.size() < 8)
        return false;
    // Reply delays count from here. The time is left alone while replies are still queued, because
    // those are already timed from the earlier write.
    if (m_pending.empty())
        m_written = std::chrono::steady_clock::now();
    // Byte 0 of the report stands before the frame and is skipped. A report without the 0xAA mark
    // still counts as written but gets no reply.
    if (report[1] == 0xAA)
        Handle(report.data() + 1);
    return true;
}

ReadOutcome SimulatedInstrument::Read(std::span<uint8_t> report, int) {
    std::unique_lock lock(m_mutex);
    if (!m_open || m_unplugged || m_cancelled)
        return ReadOutcome::Failed;
    // Nothing will come: answer at once rather than making the caller sit out its time-out.
    if (m_pending.empty())
        return ReadOutcome::TimedOut;
    // Reply byte n lands in report byte n + 1, behind a zero byte. A shorter report cuts the reply
    // off, and a longer one is filled with zeros so that no old bytes remain.
    const auto deliver = [&report](const Packet& reply) {
        const size_t copied = std::min(reply.size(), report.size() - 1);
        report[0] = 0;
        std::copy_n(reply.begin(), copied, report.begin() + 1);
        std::fill(report.begin() + 1 + static_cast<std::ptrdiff_t>(copied), report.end(), 0);
    };
    // Each reply is due 1 ms plus its own delay after the later of the last write and the previous
    // due time. With a write at 0 and a first row delayed by 100 ms, the rows fall due at 101,
    // 102, 103 ms and so on.
    if (m_config.realTime) {
        // Taken before the wait, which lets go of the lock: others may clear what is pending.
        const Pending next = m_pending.front();
        m_pending.pop_front();
        // Due at an absolute time, so that an oversleep is not carried into the next report.
        m_due = std::max(m_due, m_written) + std::chrono::milliseconds(1 + next.delayMs);
        // True means that cancelling or unplugging ended the wait, and the reply already taken
        // from the queue is lost. False means the due time was reached.
        if (m_wake.wait_until(lock, m_due, [this] { return m_cancelled || m_unplugged; }))
            return ReadOutcome::Failed;
        deliver(next.reply);
    } else {
        deliver(m_pending.front().reply);
        m_pending.pop_front();
    }
    // Only delivered replies count. With unplugAfterReports at 5, the fifth reply still arrives
    // intact and the next Read fails.
    ++m_repliesRead;
    if (m_config.faults.unplugAfterReports > 0 &&
        m_repliesRead >= m_config.faults.unplugAfterReports) {
        // Pulled once; plugging back in brings a working instrument.
        m_config.faults.unplugAfterReports = 0;
        UnplugLocked();
        // The handler may call back into methods that take m_mutex, so it must be free before the
        // event goes out.
        lock.unlock();
        Notify(DeviceEvent::Removal);
    }
    return ReadOutcome::Completed;
}

std::unique_ptr<DeviceWatch> SimulatedInstrument::WatchDevices(DeviceEventHandler handler) {
    return std::make_unique<Watch>(*this, std::move(handler));
}

void SimulatedInstrument::Notify(DeviceEvent event) {
    const std::lock_guard lock(m_watchMutex);
    if (m_watchHandler)
        m_watchHandler(event);
}

// The caller must hold m_mutex, and sends the Removal event itself after releasing it. A device
// plugged in again stays closed until the next Open.
void SimulatedInstrument::UnplugLocked() {
    if (m_unplugged)
        return;
    m_unplugged = true;
    m_open = false;
    m_pending.clear();
}

bool SimulatedInstrument::Plugged() const {
    const std::lock_guard lock(m_mutex);
    return !m_unplugged;
}

void SimulatedInstrument::SetPlugged(bool plugged) {
    std::unique_lock lock(m_mutex);
    // Asking for the state it is already in sends no event.
    if (plugged == !m_unplugged)
        return;
    if (plugged) {
        m_unplugged = false;
        m_repliesRead = 0;
    } else {
        UnplugLocked();
    }
    lock.unlock();
    // Wakes a Read that is waiting for its due time, so that it fails at once instead of sleeping
    // on.
    m_wake.notify_all();
    Notify(plugged ? DeviceEvent::Arrival : DeviceEvent::Removal);
}

std::vector<std::string> SimulatedInstrument::Provenance() const {
    // Faults and Chips each lock for themselves, so no lock is held here. The unplug fault clears
    // itself once it has happened and is then no longer listed.
    const SimFaults f = Faults();
    std::string faults;
    auto add = [&faults](bool on, const std::string& text) {
        if (on)
            faults += (faults.empty() ? "" : " ") + text;
    };
    add(f.dropEveryNthReply > 0, "drop=" + std::to_string(f.dropEveryNthReply));
    // Chips are shown counted from 1, so index 2 reads "error=3"; the EEPROM block below keeps its
    // index from 0.
    add(f.errorF1ChipIndex >= 0, "error=" + std::to_string(f.errorF1ChipIndex + 1));
    add(f.badEepromCheckBlock >= 0, "bad-check=" + std::to_string(f.badEepromCheckBlock));
    add(f.unplugAfterReports > 0, "unplug-after=" + std::to_string(f.unplugAfterReports));
    add(f.powerSaving, "power-saving");
    add(f.rowChipOutOfRange, "row-chip-out-of-range");
    add(f.rowNumberOutOfRange, "row-number-out-of-range");
    add(f.eepromBlockOutOfRange, "eeprom-block-out-of-range");
    return {"instrument: simulated", "simulated chips: " + std::to_string(Chips()),
            "simulator seed: " + std::to_string(m_config.seed), "simulator faults: " + faults};
}

SimFaults SimulatedInstrument::Faults() const {
    const std::lock_guard lock(m_mutex);
    return m_config.faults;
}

void SimulatedInstrument::SetFaults(const SimFaults& faults) {
    const std::lock_guard lock(m_mutex);
    m_config.faults = faults;
    // Both counters restart, so "every nth" and "after n reports" count from the moment the faults
    // are set.
    m_repliesMade = 0;
    m_repliesRead = 0;
}

int SimulatedInstrument::Chips() const {
    const std::lock_guard lock(m_mutex);
    return m_config.chips;
}

void SimulatedInstrument::SetChips(int chips) {
    const std::lock_guard lock(m_mutex);
    m_config.chips = std::clamp(chips, 1, 4);
}

void SimulatedInstrument::Queue(const Packet& reply, int delayMs) {
    // Dropped replies are counted too: with 3, the third, sixth and ninth go missing, so a 12-row
    // capture queues 8 rows if counting starts with it. The delay of a dropped reply is lost with
    // it.
    ++m_repliesMade;
    const int nth = m_config.faults.dropEveryNthReply;
    if (nth > 0 && m_repliesMade % nth == 0)
        return;
    m_pending.push_back({reply, delayMs});
}

// Pairs give a position in the whole packet, not in its payload, which starts at 5. Positions not
// named stay zero.
void SimulatedInstrument::Reply(uint8_t cmd, uint8_t type,
                                std::initializer_list<std::pair<int, uint8_t>> bytes, int delayMs) {
    Packet reply{};
    reply[0] = 0xAA;
    reply[2] = cmd;
    reply[4] = type;
    for (const auto& [at, value] : bytes)
        reply[at] = value;
    Queue(reply, delayMs);
}

// Commands are packed one or more bytes tighter than replies: command, type and data sit at 1, 3
// and 4 here, but at 2, 4 and 5 in a reply.
void SimulatedInstrument::Handle(const uint8_t* frame) {
    const uint8_t cmd = frame[1];
    const uint8_t type = frame[3];
    const uint8_t* data = frame + 4;
    switch (cmd) {
        case kCmdSetting:
            HandleSetting(type, data);
            break;
        case kCmdImage:
            HandleCapture(type, data);
            break;
        case kCmdQuery:
            HandleQuery(type, data);
            break;
        default:
            break;  // unknown commands go unanswered
    }
}

void SimulatedInstrument::HandleSetting(uint8_t type, const uint8_t* data) {
    Chip& chip = m_chips[m_selected];
    switch (type) {
        case kTypeSelectChip:
            // The choice holds for all later per-chip settings. Masking keeps the index inside
            // m_chips, so 5 selects chip 1.
            m_selected = data[0] & 0x03;
            break;
        case kTypeRampgen:
            chip.rampgen = data[0];
            break;
        case kTypeRange:
            chip.range = data[0];
            break;
        case kTypeV20:
            chip.v20 = data[0];
            break;
        case kTypeV15:
            chip.v15 = data[0];
            break;
        case kTypeGainSwitch:
            chip.lowGain = data[0] != 0;
            break;
        case kTypeTxBin:
            chip.binning = data[0];
            break;
        case kTypeIntTime:
            chip.intTime = LittleEndianFloat(data);
            break;
        case kTypeChannelMask:
            m_channelMask = data[0];
            break;
        case kTypeChannelMapMode:
            m_remapMode = data[0];
            break;
        case kTypeResetParams:
            // Resets all four chips, not just the selected one, and leaves the selection and the
            // converter registers as they are.
            for (Chip& c : m_chips) {
                c.lowGain = true;
                c.intTime = 1.0f;
                c.binning = 15;
            }
            break;
        default:
            break;
    }
    // Types not handled above are acknowledged as well.
    Reply(kCmdSetting, type, {{5, 0x00}});
}

// Positions are shares of the frame edge, so both widths show the same scene. At the spot's centre
// with intTime 1, low gain gives 100 + 6 + 900 = 1006 and high gain 2806; 0.16 of the edge away,
// low gain gives 651.
int32_t SimulatedInstrument::SceneValue(int chipIndex, int row, int col, int width) const {
    const Chip& chip = m_chips[chipIndex];
    const double x = (col + 0.5) / width - kSpotCentre[chipIndex][0];
    const double y = (row + 0.5) / width - kSpotCentre[chipIndex][1];
    const double spot = std::exp(-(x * x + y * y) / (2 * 0.16 * 0.16));
    const double exposure = std::min<double>(chip.intTime, 100.0) * (chip.lowGain ? 1.0 : 3.0);
    const double value = kDarkLevel + 6 + 900.0 * exposure * spot;
    // Light past the converter's range is left to the encoder, which reads it as full scale.
    return static_cast<int32_t>(std::min(value, 1.0e6));
}

const std::vector<int32_t>& SimulatedInstrument::SceneOf(int chipIndex, int width) {
    const Chip& chip = m_chips[chipIndex];
    Scene& scene = m_scenes[chipIndex];
    // One scene is kept per chip, without noise, and worked out again only when something it
    // depends on changes. A new input to SceneValue must be added to this test, or captures would
    // show the old scene.
    if (scene.width != width || scene.intTime != chip.intTime || scene.lowGain != chip.lowGain) {
        scene.width = width;
        scene.intTime = chip.intTime;
        scene.lowGain = chip.lowGain;
        scene.values.resize(static_cast<size_t>(width) * width);
        for (int row = 0; row < width; ++row) {
            for (int col = 0; col < width; ++col) {
                scene.values[row * width + col] = SceneValue(chipIndex, row, col, width);
            }
        }
    }
    return scene.values;
}

void SimulatedInstrument::HandleCapture(uint8_t type, const uint8_t* data) {
    if (type == kTypeStartPipeline) {
        Reply(kCmdImage, type, {{5, data[0]}});
        return;
    }
    const bool remapped = type == kTypeRemapped12 || type == kTypeRemapped24;
    // Other types carry the chip in the high nibble and the width in the low one: 0x28 is chip 2
    // at 24 columns.
    const int chipIndex = remapped ? data[0] : type >> 4;
    const bool wide = remapped ? type == kTypeRemapped24 : (type & 0x0F) == 0x08;
    const int width = wide ? 24 : 12;
    const SimFaults& faults = m_config.faults;
    if (chipIndex > 3 || chipIndex >= m_config.chips || chipIndex == faults.errorF1ChipIndex) {
        // A single error reply takes the place of all the rows.
        Reply(kCmdImage, type, {{5, 0xF1}, {6, 0xF1}});
        return;
    }
    ++m_frameCounter;
    // Remapped rows are corrected with the first chip's calibration, so they are made with it.
    const SimPixelEncoder& encoder = *m_chips[remapped ? 0 : chipIndex].encoder;
    const Chip& chip = m_chips[chipIndex];
    const std::vector<int32_t>& scene = SceneOf(chipIndex, width);
    CaptureNoise noise(m_noise);
    // Limited before the conversion to int. Only the first row waits for the exposure; the rest
    // follow directly.
    const int exposureMs = static_cast<int>(std::min(chip.intTime, 65000.0f));
    for (int row = 0; row < width; ++row) {
        Packet reply{};
        reply[0] = 0xAA;
        reply[2] = kCmdImage;
        reply[4] = type;
        int at = 5;
        if (remapped)
            reply[at++] = static_cast<uint8_t>(faults.rowChipOutOfRange ? 7 : chipIndex);
        reply[at++] = static_cast<uint8_t>(faults.rowNumberOutOfRange && row > 0 ? 30 + row : row);
        // The first and last rows keep their true numbers under this fault: in a wide frame rows 1
        // to 22 are sent as 31 to 52, and row 23 as 0x17.
        if (faults.rowNumberOutOfRange && row == width - 1)
            reply[at - 1] = wide ? 0x17 : 0x0B;
        std::array<int32_t, 24> targets;
        // The width is even, so a capture's deviates pair up within its rows.
        for (int col = 0; col < width; col += 2) {
            const std::array<int32_t, 2> pair = noise.NextPair();
            targets[col] = scene[row * width + col] + pair[0];
            targets[col + 1] = scene[row * width + col + 1] + pair[1];
        }
        // Pixels start at byte 6, or at 7 when a chip byte precedes the row number, with two bytes
        // per column.
        encoder.EncodeRow(std::span(targets).first(width), chip.lowGain ? 1 : 0,
                          std::span(reply).subspan(at, 2 * width));
        Queue(reply, row == 0 ? exposureMs : 0);
    }
}

void SimulatedInstrument::HandleQuery(uint8_t type, const uint8_t* data) {
    switch (type) {
        case kTypePowerSaving:
            Reply(kCmdQuery, type,
                  {{5, static_cast<uint8_t>(m_config.faults.powerSaving ? 0 : 1)}});
            break;
        case kTypeSensorTemp: {
            std::normal_distribution<float> drift(0.0f, 0.05f);
            // A slow random walk held between 20 and 30. It draws on the generator that also feeds
            // capture noise, so a temperature query changes the noise of later captures.
            m_temperature = std::clamp(m_temperature + drift(m_noise), 20.0f, 30.0f);
            const auto bits = std::bit_cast<uint32_t>(m_temperature);
            Reply(kCmdQuery, type,
                  {{5, static_cast<uint8_t>(bits)},
                   {6, static_cast<uint8_t>(bits >> 8)},
                   {7, static_cast<uint8_t>(bits >> 16)},
                   {8, static_cast<uint8_t>(bits >> 24)}});
            break;
        }
        case kTypeFwVersion:
            // Function 3, version 2.14, released 11-30-2026.
            Reply(kCmdQuery, type, {{5, 3}, {6, 2}, {7, 14}, {8, 26}, {9, 11}, {10, 30}});
            break;
        case kTypeEepromTrim: {
            const int chipIndex = data[0];
            // An absent chip's four replies name no block, so nothing of them is kept.
            const bool absent = chipIndex > 3 || chipIndex >= m_config.chips;
            const SimFaults& faults = m_config.faults;
            for (int b = 0; b < kEepromBlockCount; ++b) {
                Packet reply{};
                reply[0] = 0xAA;
                reply[2] = kCmdQuery;
                reply[4] = kTypeEepromTrim;
                reply[5] = static_cast<uint8_t>(chipIndex);
                // Byte 7 names the block; the fault moves every number up by 4, past the real
                // ones.
                reply[7] = static_cast<uint8_t>(absent                         ? 0xFF
                                                : faults.eepromBlockOutOfRange ? b + 4
                                                                               : b);
                if (!absent) {
                    const EepromBlock& block = m_chips[chipIndex].blocks[b];
                    std::copy(block.begin(), block.end(), reply.begin() + 8);
                }
                // Flipping bits with a non-zero mask always changes the check byte. Only this
                // packet's copy is altered, so clearing the fault brings back the good block.
                if (b == faults.badEepromCheckBlock)
                    reply[8 + kEepromBlockContent] ^= 0x5A;
                Queue(reply, 0);
            }
            break;
        }
        // Unlike unknown settings, unknown queries get no reply.
        default:
            break;
    }
}

}  // namespace sorvain
