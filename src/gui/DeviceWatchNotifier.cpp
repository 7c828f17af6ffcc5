/*
 * Ties a device watch to Qt's event loop once, at construction: a descriptor of zero or more gets
 * a socket notifier that calls OnReadable, and a poll interval above zero gets a repeating timer
 * that calls Poll.
 */
#include "gui/DeviceWatchNotifier.h"

#include <QSocketNotifier>

namespace sorvain {

DeviceWatchNotifier::DeviceWatchNotifier(std::unique_ptr<DeviceWatch> watch, QObject* parent)
    : QObject(parent), m_watch(std::move(watch)) {
    if (m_watch->Descriptor() >= 0) {
        // A child: it lives as long as this object does.
        auto* notifier = new QSocketNotifier(m_watch->Descriptor(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { m_watch->OnReadable(); });
    }
    if (m_watch->PollIntervalMs() > 0) {
        connect(&m_poll, &QTimer::timeout, this, [this] { m_watch->Poll(); });
        m_poll.start(m_watch->PollIntervalMs());
    }
}

}  // namespace sorvain
