/*
 * Passes each event on to the subscribed listeners. The overrides here carry the instrument's
 * events and give Tell true, which reaches every subscriber; the read-back door gives false and so
 * skips those that hear the instrument only.
 */
#include "acquisition/FrameHub.h"

#include <algorithm>

namespace sorvain {

void FrameHub::Subscribe(FrameListener& listener, Hears hears) {
    const bool known = std::any_of(m_subscribers.begin(), m_subscribers.end(),
                                   [&](const Subscriber& s) { return s.listener == &listener; });
    // The hub keeps plain pointers, so a listener must unsubscribe before it is destroyed. A
    // repeated call keeps the first hears, even when it asks for another.
    if (!known)
        m_subscribers.push_back({&listener, hears});
}

void FrameHub::Unsubscribe(FrameListener& listener) {
    std::erase_if(m_subscribers, [&](const Subscriber& s) { return s.listener == &listener; });
}

void FrameHub::OnCaptureBegun(const CaptureBegun& e) {
    Tell(e, &FrameListener::OnCaptureBegun, true);
}
void FrameHub::OnFrameBegun(const FrameBegun& e) {
    Tell(e, &FrameListener::OnFrameBegun, true);
}
void FrameHub::OnRow(const RowEvent& e) {
    Tell(e, &FrameListener::OnRow, true);
}
void FrameHub::OnFrameFinished(const ChipFrameValue& e) {
    Tell(e, &FrameListener::OnFrameFinished, true);
}
void FrameHub::OnChipRequested(const ChipRequested& e) {
    Tell(e, &FrameListener::OnChipRequested, true);
}
void FrameHub::OnCaptureFinished(const CaptureFinished& e) {
    Tell(e, &FrameListener::OnCaptureFinished, true);
}
void FrameHub::OnSeriesBegun(const SeriesBegun& e) {
    Tell(e, &FrameListener::OnSeriesBegun, true);
}
void FrameHub::OnSeriesFinished(const SeriesFinished& e) {
    Tell(e, &FrameListener::OnSeriesFinished, true);
}

}  // namespace sorvain
