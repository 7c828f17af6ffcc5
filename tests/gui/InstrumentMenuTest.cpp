#include <QMenu>
#include <QTest>

#include "gui/GuiFixture.h"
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
};

}  // namespace
}  // namespace sorvain::test

QTEST_MAIN(sorvain::test::InstrumentMenuTest)
#include "InstrumentMenuTest.moc"
