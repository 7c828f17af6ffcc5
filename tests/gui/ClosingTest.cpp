#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QTest>

#include "gui/GuiFixture.h"

namespace sorvain::test {
namespace {

// What the test sees of an instrument that never answers.
struct SilentInstrumentProbe {
    std::atomic<bool> reading{false};
    std::atomic<bool> cancelled{false};
    std::atomic<int> readsAfterCancel{0};
};

// Present and writable, but a read waits until it is cancelled, as a real read would wait out
// its whole time-out.
class SilentInstrument : public Transport {
  public:
    explicit SilentInstrument(std::shared_ptr<SilentInstrumentProbe> probe)
        : m_probe(std::move(probe)) {}

    std::vector<HidInterfaceInfo> Enumerate() override {
        return {{"silent", kVendorId, kProductId, true}};
    }
    bool Open(const std::string&) override { return m_open = true; }
    void Close() override { m_open = false; }
    bool IsOpen() const override { return m_open; }
    bool Write(std::span<const uint8_t>) override { return !m_probe->cancelled; }
    ReadOutcome Read(std::span<uint8_t>, int) override {
        if (m_probe->cancelled) {
            ++m_probe->readsAfterCancel;
            return ReadOutcome::Failed;
        }
        m_probe->reading = true;
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return m_probe->cancelled.load(); });
        return ReadOutcome::Failed;
    }
    uint16_t InputReportLength() const override { return kReportSize; }
    uint16_t OutputReportLength() const override { return kReportSize; }
    void Cancel() override {
        {
            const std::lock_guard lock(m_mutex);
            m_probe->cancelled = true;
        }
        m_wake.notify_all();
    }

  private:
    std::shared_ptr<SilentInstrumentProbe> m_probe;
    bool m_open = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

class ClosingTest : public QObject {
    Q_OBJECT

  private slots:
    // Without the cancel, closing would hang here until the test's time-out fails it.
    void closingEndsAnExchangeThatWouldNeverEnd() {
        auto probe = std::make_shared<SilentInstrumentProbe>();
        auto fx = std::make_unique<GuiFixture>(
            [probe] { return std::make_unique<SilentInstrument>(probe); });
        QTRY_VERIFY_WITH_TIMEOUT(probe->reading.load(), 20000);
        // Clicks made while the start-up waits are dropped when the window closes.
        fx->worker->Post([](Session& s) { s.Image().OnCapture(); });
        fx.reset();
        QVERIFY(probe->cancelled.load());
        // The rest of the start-up found the link closed and did not read again.
        QCOMPARE(probe->readsAfterCancel.load(), 0);
    }
};

}  // namespace
}  // namespace sorvain::test

QTEST_MAIN(sorvain::test::ClosingTest)
#include "ClosingTest.moc"
