#include <QLabel>
#include <QTest>

#include "gui/GuiFixture.h"
#include "protocol/ScriptedTransport.h"

namespace sorvain::test {
namespace {

class DeviceWatchTest : public QObject {
    Q_OBJECT

  private slots:
    // The simulated instrument's plug goes through the same arrival and removal handling as a
    // real device's, and the window reaches it only through the transport's controls.
    void unplugAndPlugBackThroughTheControls() {
        GuiFixture fx;
        auto* status = fx.Find<QLabel>("deviceStatus");
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("KDR70 Device Detected"), 20000);
        QTRY_VERIFY(fx.worker->Controls() != nullptr);
        SimulationControls& controls = *fx.worker->Controls();

        controls.SetPlugged(false);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("Device Not Detected"), 20000);
        QVERIFY(fx.Settle());
        QCOMPARE(fx.Read([](Session& s) { return s.State().DeviceAttached; }), 0);

        controls.SetPlugged(true);
        QTRY_COMPARE_WITH_TIMEOUT(status->text(), QString("KDR70 Device Detected"), 20000);
        QVERIFY(fx.Settle());
        QCOMPARE(fx.Read([](Session& s) { return s.State().DeviceAttached; }), 1);
    }

    // A transport that reports nothing offers no controls either.
    void aScriptedInstrumentHasNoControls() {
        GuiFixture fx([] { return std::make_unique<ScriptedTransport>(std::vector<Packet>{}); });
        QVERIFY(fx.Settle());
        QCOMPARE(fx.worker->Controls(), nullptr);
    }
};

}  // namespace
}  // namespace sorvain::test

QTEST_MAIN(sorvain::test::DeviceWatchTest)
#include "DeviceWatchTest.moc"
