#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvain {

// Outcome of a dialog's OK: the accepted value, or the text to show while the dialog stays open.
template <typename T>
struct Checked {
    std::optional<T> value;
    std::string message;  // set when value is empty
};

// Integration-time dialog: the edit's first text, and the check of its text on OK. A number
// whose integer part lies in 1..65000 is accepted as entered (0.5 is refused, 65000.9 taken).
std::string IntTimeEditText(float ms);
Checked<float> CheckIntTimeText(std::string_view text);

// Channel setup dialog: list members are item indexes, the times are the shown integration
// times of channels 1 and 2.
struct ChannelSetupEntries {
    int m_nChip1 = 0;
    int m_nChannel1 = 0;
    int m_nLed1 = 0;
    int m_bRemap = 0;
    float m_fIntTime1 = 1.0f;
    int m_nChannel2 = 1;
    int m_nChip2 = 0;
    int m_nLed2 = 1;
    float m_fIntTime2 = 1.0f;
};
Checked<ChannelSetupEntries> CheckChannelSetup(const ChannelSetupEntries& entries);

// Kinetic parameter dialog, checked interval first, then count.
Checked<int> CheckKineticInterval(std::string_view text);
Checked<int> CheckKineticCount(std::string_view text);

}  // namespace sorvain
