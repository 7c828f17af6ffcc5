/*
 * Drives the parameters controls of the main window the way a person would: a test finds a widget
 * by its object name, clicks it, waits in Settle, then compares what the page shows with what Read
 * fetches from the session. Dialogs are answered by the handler in prompts.onDialog, which has to
 * be set before the click that opens one, and messages gather in prompts.informed instead of being
 * shown. The fixture is made anew around a test, so settings changed in one do not reach the next.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "gui/ChannelSetupDialog.h"
#include "gui/GuiFixture.h"
#include "gui/IntTimeDialog.h"
#include "gui/KineticDialog.h"
#include "support/FakeTransport.h"

using namespace sorvain;
using namespace sorvain::test;

class ParametersPageTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before a test function, and again before a further data row. Start-up has
    // to settle first; the messages it left are then dropped, because the tests compare the whole
    // list of messages with their own.
    void init() {
        fx = std::make_unique<GuiFixture>();
        QVERIFY(fx->Settle());
        fx->prompts.informed.clear();
    }
    // Runs after a failed test too. By now the locals that a dialog handler captured by reference
    // are gone, so nothing may open a dialog between the end of a test and this reset.
    void cleanup() { fx.reset(); }

    void setDialogRefusesUntilTheEntryIsValid() {
        QStringList shownFirst;
        // A QCOMPARE that fails in here returns from the handler, not from the test: the failure
        // is recorded and the body below still goes on.
        fx->prompts.onDialog = [this, &shownFirst](QDialog& d) {
            auto& dialog = dynamic_cast<IntTimeDialog&>(d);
            QCOMPARE(dialog.windowTitle(), QString("Set Pixel Integration Time"));
            shownFirst << dialog.Edit()->text();
            dialog.Edit()->setText("0.5");
            Press(d, QDialogButtonBox::Ok);
            // The result of a QDialog starts at 0, which is Rejected, so this holds until
            // something accepts the dialog; an Ok that took 0.5 would have made it 1.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));  // still open
            QCOMPARE(fx->prompts.InformedTexts(),
                     std::vector<std::string>{"Enter an integer between 1 and 65000."});
            dialog.Edit()->setText("x");
            Press(d, QDialogButtonBox::Ok);
            QCOMPARE(fx->prompts.InformedTexts().back(), std::string("Enter a number."));
            // Just past the 65000 of the message, yet accepted, and the fraction is kept: the page
            // shows 65000.90 below.
            dialog.Edit()->setText("65000.9");
            Press(d, QDialogButtonBox::Ok);
        };
        fx->Find<QPushButton>("setIntTime2")->click();
        QVERIFY(fx->Settle());
        // One entry although Ok was pressed three times: the refusals kept the same dialog open
        // rather than opening it again.
        QCOMPARE(shownFirst, QStringList{"1"});
        QCOMPARE(fx->Find<QLineEdit>("intTime2")->text(), QString("65000.90"));
        QCOMPARE(fx->Find<QLineEdit>("intTime1")->text(), QString("1.00"));

        // Cancel keeps the time; the next dialog opens from it.
        fx->prompts.onDialog = [&shownFirst](QDialog& d) {
            shownFirst << dynamic_cast<IntTimeDialog&>(d).Edit()->text();
            dynamic_cast<IntTimeDialog&>(d).Edit()->setText("7");
            Press(d, QDialogButtonBox::Cancel);
        };
        fx->Find<QPushButton>("setIntTime2")->click();
        QVERIFY(fx->Settle());
        QCOMPARE(shownFirst.back(), QString("65000.9"));
        QCOMPARE(fx->Find<QLineEdit>("intTime2")->text(), QString("65000.90"));
    }

    void kineticDialogChecksIntervalThenCount_data() {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("interval not a number") << "1.5"
                                               << "10"
                                               << "Enter an integer.";
        QTest::newRow("interval zero") << "0"
                                       << "10"
                                       << "Enter an integer between 1 and 1000.";
        // Both entries are out of range here, as a count of 1 is below 2. The single message
        // expected is the one for the interval, which shows that the interval is checked first and
        // that checking stops there.
        QTest::newRow("interval above") << "1001"
                                        << "1"
                                        << "Enter an integer between 1 and 1000.";
        QTest::newRow("count one") << "5"
                                   << "1"
                                   << "Enter an integer between 2 and 5000.";
        QTest::newRow("count above") << "5"
                                     << "5001"
                                     << "Enter an integer between 2 and 5000.";
        // An empty entry gets the message for text that is no integer, not the one for the range.
        QTest::newRow("count empty") << "5"
                                     << ""
                                     << "Enter an integer.";
    }
    void kineticDialogChecksIntervalThenCount() {
        QFETCH(QString, interval);
        QFETCH(QString, count);
        QFETCH(QString, message);
        fx->prompts.onDialog = [&](QDialog& d) {
            auto& dialog = dynamic_cast<KineticDialog&>(d);
            dialog.IntervalEdit()->setText(interval);
            dialog.CountEdit()->setText(count);
            Press(d, QDialogButtonBox::Ok);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // The refused Ok left the dialog open, so the handler has to end it itself.
            Press(d, QDialogButtonBox::Cancel);
        };
        fx->Find<QPushButton>("kineticProperties")->click();
        QVERIFY(fx->Settle());
        QCOMPARE(fx->prompts.InformedTexts(), std::vector<std::string>{message.toStdString()});
        // Still the starting values 1 and 10. In the count rows the interval of 5 was valid, so
        // this also shows that a refused pair is not stored by half.
        QCOMPARE(fx->Read([](Session& s) { return s.State().g_nKineticInterval; }), 1);
        QCOMPARE(fx->Read([](Session& s) { return s.State().g_nKineticMaxCount; }), 10);
    }

    void kineticDialogStoresOnOk() {
        QStringList shown;
        fx->prompts.onDialog = [&shown](QDialog& d) {
            auto& dialog = dynamic_cast<KineticDialog&>(d);
            QCOMPARE(dialog.windowTitle(), QString("Set Kinetic Capture Parameters"));
            shown << dialog.IntervalEdit()->text() << dialog.CountEdit()->text();
            // The largest interval and the smallest count allowed, so both limits are shown to be
            // inside their ranges.
            dialog.IntervalEdit()->setText("1000");
            dialog.CountEdit()->setText("2");
            Press(d, QDialogButtonBox::Ok);
        };
        fx->Find<QPushButton>("kineticProperties")->click();
        QVERIFY(fx->Settle());
        fx->Find<QPushButton>("kineticProperties")->click();
        // Compared right after the click with no Settle between, so the second dialog must have
        // run before click() returned. Its two texts, 1000 and 2, are what the first one stored.
        QCOMPARE(shown, (QStringList{"1", "10", "1000", "2"}));
        QVERIFY(fx->prompts.informed.empty());
    }

    void binningListsSendOnlyWhatAPersonChooses() {
        QComboBox* list = fx->Find<QComboBox>("binning1");
        QCOMPARE(list->count(), 16);
        QCOMPARE(list->itemText(15), QString("0x0f"));
        // Start-up sent all settings and showed 15 in every list.
        QCOMPARE(list->currentIndex(), 15);
        list->setCurrentIndex(4);
        // Setting the index from code does not make a QComboBox emit activated; that signal stands
        // for a choice by the user, so the test emits it by hand.
        emit list->activated(4);
        QVERIFY(fx->Settle());
        QCOMPARE(fx->Read([](Session& s) { return s.State().g_nTxBin; }),
                 (std::array<int32_t, 4>{4, 15, 15, 15}));
        // "Open KDR70 Device" shows 15 in the first two lists, then each channel's value: had
        // showing 15 sent it, channel 1 would have lost its 4.
        fx->Find<QPushButton>("openDevice")->click();
        QVERIFY(fx->Settle());
        QCOMPARE(fx->Read([](Session& s) { return s.State().g_nTxBin; }),
                 (std::array<int32_t, 4>{4, 15, 15, 15}));
        QCOMPARE(list->currentIndex(), 4);
    }

    void channelMapDialogSendsOnOkAndKeepsTheMapOnCancel() {
        fx->prompts.onDialog = [](QDialog& d) {
            auto& dialog = dynamic_cast<ChannelSetupDialog&>(d);
            QCOMPARE(dialog.RowControls(0).channel->count(), 8);
            QCOMPARE(dialog.RowControls(1).led->currentText(), QString("2"));
            QVERIFY(dialog.RowControls(0).intTime->isReadOnly());
            QCOMPARE(dialog.RowControls(0).intTime->text(), QString("1"));
            // Rows count from 0 and the index is the stored value: index 3 in row 1 becomes
            // m_nMapChip2 = 3. The other fields of the expected map keep their defaults, so a
            // stray change would show.
            dialog.RowControls(1).chip->setCurrentIndex(3);
            dialog.RemapBox()->setChecked(true);
            Press(d, QDialogButtonBox::Ok);
        };
        fx->Find<QPushButton>("channelMap")->click();
        QVERIFY(fx->Settle());
        ChannelMap expected;
        expected.m_nMapChip2 = 3;
        expected.m_bRemapEnable = 1;
        QCOMPARE(fx->Read([](Session& s) { return s.Params().Map(); }), expected);
        QCOMPARE(fx->Read([](Session& s) { return s.State().g_bChannelRemap; }), 1);

        fx->prompts.onDialog = [](QDialog& d) {
            auto& dialog = dynamic_cast<ChannelSetupDialog&>(d);
            QCOMPARE(dialog.RowControls(1).chip->currentIndex(), 3);
            dialog.RowControls(0).led->setCurrentIndex(2);
            Press(d, QDialogButtonBox::Cancel);
        };
        fx->Find<QPushButton>("channelMap")->click();
        QVERIFY(fx->Settle());
        QCOMPARE(fx->Read([](Session& s) { return s.Params().Map(); }), expected);
        // Without this count the Cancel half would also pass if its dialog had never opened, since
        // the map would be unchanged either way.
        QCOMPARE(fx->prompts.dialogsRun, 2);
    }

    void temperatureShowsTheSensorReading() {
        QLineEdit* temperature = fx->Find<QLineEdit>("temperature");
        // Emptied first, so that a text already there cannot pass for the new reading.
        temperature->clear();
        fx->Find<QPushButton>("sensorTemp")->click();
        QVERIFY(fx->Settle());
        QVERIFY(!temperature->text().isEmpty());
        bool number = false;
        temperature->text().toDouble(&number);
        QVERIFY(number);
    }

    void autoExposureSetsTheTimesToTheTargetBesideIt() {
        fx->Find<QDoubleSpinBox>("autoExposureTarget")->setValue(0.5);
        fx->Find<QPushButton>("autoExposure")->click();
        QVERIFY(fx->Settle());
        // The time found is not fixed in advance, so it is read back and the expected texts are
        // built from it: 12.34 would give "12.34" on the page and "12.3 ms" in the output line.
        const float ms = fx->Read([](Session& s) { return s.CurrentSettings().g_fIntTime[0]; });
        // The page shows the time chosen, as "Set" would.
        QCOMPARE(fx->Find<QLineEdit>("intTime1")->text(), QString::asprintf("%4.2f", ms));
        const QString line =
            QString::asprintf("Auto exposure: chip 1 1.0 ms -> %.1f ms, peak 0.5", ms);
        QPlainTextEdit* output = fx->Find<QPlainTextEdit>("output");
        // Polled, because the line may reach the output box after Settle has returned.
        QTRY_VERIFY2(output->toPlainText().contains(line), qPrintable(output->toPlainText()));
        QVERIFY(fx->prompts.informed.empty());
    }

    void saveConfigWritesTheFile() {
        fx->Find<QPushButton>("saveConfig")->click();
        QVERIFY(fx->Settle());
        QVERIFY(QFile::exists(fx->dir.filePath("Config.json")));
        QVERIFY(fx->prompts.informed.empty());
        QTRY_COMPARE(fx->window->statusBar()->currentMessage(),
                     "Configuration saved: " + fx->dir.filePath("Config.json"));
    }

    void withoutAnInstrumentTheChannelMapIsRefused() {
        // Replaces the fixture that init made. The new one is built before the assignment destroys
        // the old, so the two exist together for a moment.
        fx = std::make_unique<GuiFixture>([] {
            auto none = std::make_unique<FakeTransport>();
            none->interfaces.clear();
            return none;
        });
        QVERIFY(fx->Settle());
        QCOMPARE(fx->Find<QLabel>("deviceStatus")->text(), QString("Device Not Detected"));
        fx->prompts.informed.clear();
        fx->Find<QPushButton>("channelMap")->click();
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        // The refusal comes before a dialog is made, not after one was filled in; the two messages
        // below are one for the channel map and one for the capture.
        QCOMPARE(fx->prompts.dialogsRun, 0);
        QCOMPARE(
            fx->prompts.InformedTexts(),
            (std::vector<std::string>{"KDR70 Device Not Attached", "KDR70 Device Not Attached"}));
    }

  private:
    std::unique_ptr<GuiFixture> fx;
};

QTEST_MAIN(ParametersPageTest)
#include "ParametersPageTest.moc"
