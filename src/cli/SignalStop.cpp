/*
 * Carries a signal out of its handler into ordinary code: OnSignal counts it and writes a byte to
 * a pipe. Watch reads the byte on its own thread, marks the object signalled, wakes SleepUntil and
 * calls the stop function. The handler reaches the pipe through globals, so only one SignalStop
 * may be alive at a time.
 */
#include "cli/SignalStop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <cerrno>

namespace sorvain::cli {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, read by the watcher; -1 when no SignalStop is alive.
std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_received{0};

void OnSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    if (g_received.fetch_add(1) > 0) {
        // The second one: the program ends as the signal ends it.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalStop::SignalStop(std::function<void()> stop) : m_stop(std::move(stop)) {
    if (::pipe2(m_pipe, O_CLOEXEC) != 0)
        return;
    // Count, pipe and watcher are ready before the handlers are set, so the first signal caught
    // finds a reader.
    g_received = 0;
    g_wakeFd = m_pipe[1];
    m_watcher = std::thread([this] { Watch(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

SignalStop::~SignalStop() {
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    g_wakeFd = -1;
    if (m_pipe[1] >= 0)
        ::close(m_pipe[1]);  // ends the watcher
    if (m_watcher.joinable())
        m_watcher.join();
    if (m_pipe[0] >= 0)
        ::close(m_pipe[0]);
}

void SignalStop::Watch() {
    char byte = 0;
    ssize_t n = 0;
    while ((n = ::read(m_pipe[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    // Closing the write end makes read return 0, so an end without a signal leaves here and stop
    // isn't called.
    if (n != 1)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_woken.notify_all();
    m_stop();
}

bool SignalStop::Interrupted() const {
    return g_received.load() > 0;
}

void SignalStop::SleepUntil(TimePoint t) {
    std::unique_lock lock(m_mutex);
    m_woken.wait_until(lock, t, [this] { return m_signalled; });
}

}  // namespace sorvain::cli
