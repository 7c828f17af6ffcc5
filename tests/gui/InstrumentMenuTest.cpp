#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "gui/GuiFixture.h"
#include "gui/StatusArea.h"
#include "support/FakeTransport.h"

namespace sorvain::test {
namespace {

class InstrumentMenuTest : public QObject {
    Q_OBJECT

  private slots:
    void picksTheSecondOfTwoInstruments() {
        FakeTransport* transport = nullptr;
        GuiFixture fx([&transport] {
            auto t = std::make_unique<FakeTransport>();
            t->interfaces = {{"hid-a", kVendorId, kProductId, true, "A1", "Maker", "Sensor"},
                             {"hid-b", kVendorId, kProductId, true, "B2", "Maker", "Sensor"}};
            transport = t.get();
            return t;
        });
        QVERIFY(fx.Settle());
        QCOMPARE(fx.Read([&](Session&) { return transport->opened.front(); }),
                 std::string("hid-a"));

        auto* menu = fx.Find<QMenu>("instrumentMenu");
        QVERIFY(menu);
        menu->popup(QPoint(0, 0));
        QTRY_COMPARE_WITH_TIMEOUT(menu->actions().size(), 4, 20000);  // first found, line, two
        QAction* second = menu->actions().at(3);
        QVERIFY(second->text().contains("B2"));
        QVERIFY(menu->actions().at(0)->isChecked());
        second->trigger();
        menu->close();
        QVERIFY(fx.Settle());
        QCOMPARE(fx.Read([&](Session&) { return transport->opened.back(); }), std::string("hid-b"));
        QCOMPARE(fx.Read([](Session& s) { return s.ChosenInstrument(); }), std::string("B2"));
    }

    // Unplugging or a fault in the middle of a frame is what the menu is for: it is filled
    // before it shows, from what the session last found, while the capture still runs, and
    // keys typed at once land on the entries they mean.
    void worksDuringACapture() {
        GuiFixture fx([] {
            SimConfig config;
            config.realTime = true;
            return std::make_unique<SimulatedInstrument>(config);
        });
        QVERIFY(fx.Settle());
        QVERIFY(fx.Read([](Session& s) {
            for (int n = 1; n <= 4; ++n) {
                s.SetChannel(n, true);
                s.OnSetIntTime(n, 1500.0f);
            }
            return true;
        }));
        fx.Find<QPushButton>("capture")->click();
        const auto capturing = [&fx] { return fx.window->Status().Text().contains("Capturing"); };
        QTRY_VERIFY_WITH_TIMEOUT(capturing(), 20000);

        auto* menu = fx.Find<QMenu>("instrumentMenu");
        menu->popup(QPoint(0, 0));
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text();
        QCOMPARE(texts.at(0), QString("The first one found"));
        QVERIFY(texts.at(2).startsWith("Simulated instrument (SIM1)"));
        QVERIFY(texts.contains("&Plugged in"));
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QVERIFY(capturing());
        QVERIFY(fx.worker->Controls()->Plugged());
        QVERIFY(fx.Settle());
        QCOMPARE(fx.Read([](Session& s) { return s.ChosenInstrument(); }), std::string("SIM1"));
        // The menu shows the choice the next time, the entries made again from the new list.
        menu->popup(QPoint(0, 0));
        QVERIFY(menu->actions().at(2)->isChecked());
        menu->close();
    }
};

}  // namespace
}  // namespace sorvain::test

QTEST_MAIN(sorvain::test::InstrumentMenuTest)
#include "InstrumentMenuTest.moc"
