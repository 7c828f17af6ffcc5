#pragma once

namespace sorvain {

// Switches that make the simulated instrument misbehave on purpose.
struct SimFaults {
    int dropEveryNthReply = 0;           // 0: never
    int errorF1ChipIndex = -1;           // this chip answers captures with error 0xF1
    int badEepromCheckBlock = -1;        // this block's check byte is wrong, for every chip
    int unplugAfterReports = 0;          // 0: never; counts replies read, then switches itself off
    bool powerSaving = false;            // report the sensor in power-saving mode
    bool rowChipOutOfRange = false;      // remapped rows name chip index 7
    bool rowNumberOutOfRange = false;    // row numbers run past the frame (30 + row)
    bool eepromBlockOutOfRange = false;  // EEPROM blocks are numbered 4..7
};

// What a front end may change on an instrument that is simulated. Every call is safe from any
// thread, also while the session's thread is in an exchange.
class SimulationControls {
  public:
    virtual ~SimulationControls() = default;
    virtual bool Plugged() const = 0;
    // Pulling the cable fails the exchange that runs and every later one; either way the change
    // is reported to the transport's device watch as a removal or an arrival.
    virtual void SetPlugged(bool plugged) = 0;
    virtual SimFaults Faults() const = 0;
    // Counting for dropped replies and for the unplug starts again from here.
    virtual void SetFaults(const SimFaults& faults) = 0;
    virtual int Chips() const = 0;
    virtual void SetChips(int chips) = 0;
};

}  // namespace sorvain
