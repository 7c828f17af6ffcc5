/*
 * Finds the switch behind a display option's key by its position in kDisplayOptionKeys.
 */
#include "sensor/DisplayOptions.h"

namespace sorvain {

// The fields must stand in the order of kDisplayOptionKeys: the assert compares only the lengths,
// so two swapped entries would still compile.
bool* FindDisplayOption(DisplayOptions& options, std::string_view key) {
    bool* const fields[] = {&options.m_bVFlip[0],
                            &options.m_bVFlip[1],
                            &options.m_bVFlip[2],
                            &options.m_bVFlip[3],
                            &options.text.m_bShowRowNum,
                            &options.text.m_bShowTimeStamp,
                            &options.text.m_bShowCaptureSetting,
                            &options.text.m_bShowFrameAverage,
                            &options.text.m_bAddComma};
    static_assert(std::size(fields) == kDisplayOptionKeys.size());
    for (size_t i = 0; i < kDisplayOptionKeys.size(); ++i) {
        if (kDisplayOptionKeys[i] == key) {
            return fields[i];
        }
    }
    return nullptr;
}

const bool* FindDisplayOption(const DisplayOptions& options, std::string_view key) {
    // The search only takes addresses and writes nothing, and the result becomes const again.
    return FindDisplayOption(const_cast<DisplayOptions&>(options), key);
}

}  // namespace sorvain
