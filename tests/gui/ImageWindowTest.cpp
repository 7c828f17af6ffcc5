/*
 * Drives the whole main window against a simulated instrument of four chips and checks what the
 * user sees, the files written and the session's state behind them. Each test gets a window, a
 * session thread and a folder of its own from GuiFixture, so nothing carries over from one to the
 * next. The session works on its own thread, so a test waits with Settle, Read or a QTRY macro
 * before it looks at a result. Dialogs and questions go to ScriptedPrompts, which takes its
 * answers from values set beforehand and records what was asked.
 */
#include <future>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>

#include "gui/DisplayPropertiesDialog.h"
#include "gui/GuiFixture.h"
#include "gui/ImageView.h"
#include "gui/ImageWindowPage.h"
#include "gui/OutputBox.h"

using namespace sorvain;
using namespace sorvain::test;

namespace {

// Upper limit in milliseconds. A QTRY wait ends as soon as its condition holds, so only a failing
// test takes this long.
constexpr int kWaitMs = 20000;

}  // namespace

class ImageWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test function and each data row. Settle lets the start-up finish, so a test
    // begins with the device detected and the start-up's message already recorded in the prompts.
    void init() {
        fx = std::make_unique<GuiFixture>();
        QVERIFY(fx->Settle());
    }
    // Runs after a failed test too. The fixture takes down the window, then the worker, and its
    // temporary folder last, so the session has ended before its files go.
    void cleanup() { fx.reset(); }

    void startShowsTheInstrumentAndItsCalibration() {
        QCOMPARE(fx->Find<QLabel>("deviceStatus")->text(), QString("KDR70 Device Detected"));
        QVERIFY(fx->Find<QLabel>("calibrationStatus")->text().startsWith("Device Trim Loaded: "));
        QCOMPARE(fx->window->windowTitle(), QString("Sorvain by Merovan Systems"));
        QCOMPARE(fx->window->Tabs().tabText(0), QString("Image window"));
        QCOMPARE(fx->window->Tabs().tabText(1), QString("Parameters"));
        // A fresh folder has no Config.json: the session says so in a box that holds nobody up.
        QCOMPARE(fx->prompts.InformedTexts(),
                 std::vector<std::string>{"Can't find the configuration json file"});
        // Nothing is painted before the first capture.
        QVERIFY(fx->window->ImagePage().Picture().Image().isNull());
    }

    void aLongExchangeShowsTheWindowBusyUntilItEnds() {
        // Hold the session on its thread, as a long integration time would.
        std::promise<void> release;
        // A shared_future can be copied, so the lambda that holds it can be copied as well. If a
        // check below fails first, the promise's destructor makes the state ready, and the session
        // thread is not left waiting when the fixture closes.
        std::shared_future<void> released = release.get_future().share();
        // Blocks the session's thread only. The event loop of the window runs on, which is what
        // lets it show the message and take the click.
        fx->worker->Post([released](Session&) { released.wait(); });
        QTRY_COMPARE_WITH_TIMEOUT(fx->window->statusBar()->currentMessage(),
                                  QString("Working with the instrument..."), kWaitMs);
        QCOMPARE(fx->window->cursor().shape(), Qt::BusyCursor);
        // The window still takes clicks; they queue behind the exchange.
        fx->Find<QPushButton>("capture")->click();
        release.set_value();
        QTRY_VERIFY_WITH_TIMEOUT(fx->window->statusBar()->currentMessage().isEmpty(), kWaitMs);
        QCOMPARE(fx->window->cursor().shape(), Qt::ArrowCursor);
        QTRY_VERIFY_WITH_TIMEOUT(fx->window->ImagePage().Output().Text().contains("Chip #1"),
                                 kWaitMs);
    }

    void captureFillsTheOutputAndThePicture() {
        OutputBox& output = fx->window->ImagePage().Output();
        ImageView& view = fx->window->ImagePage().Picture();
        fx->Find<QPushButton>("capture")->click();
        // The first picture marks the capture as shown; the text checks below do not wait on their
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(!view.Image().isNull(), kWaitMs);
        // Channel 1 of four chips: one 12x12 frame, chip 1's square of the 336 x 336 picture.
        QCOMPARE(view.Image().size(), QSize(336, 336));
        QCOMPARE(CountOf(output.Text(), "Chip #1"), 1);
        QCOMPARE(CountOf(output.Text(), "Chip #2"), 0);
        QVERIFY(output.Text().contains("\r\n"));
        // The spot of the simulated scene lights some of chip 1's cells; chip 2's stay black.
        int lit = 0;
        // One sample for each cell: chip 1's square is 168 pixels wide, and 168 / 12 cells makes
        // 14 pixels a cell, so x and y run 0, 14, ... 154 and meet the top left corner of all 144
        // cells.
        for (int y = 0; y < 168; y += 14)
            for (int x = 0; x < 168; x += 14)
                lit += qGray(view.Image().pixel(x, y)) > 0;
        QVERIFY(lit > 0);
        // x = 200 lies past 168, so this is the upper right square, chip 2's, which was not
        // captured.
        QCOMPARE(qGray(view.Image().pixel(200, 10)), 0);
        // The box shows the same lines without carriage returns.
        QTRY_COMPARE_WITH_TIMEOUT(output.toPlainText(),
                                  QString::fromLatin1(output.Text()).remove('\r'), kWaitMs);
    }

    void channelBoxesChooseTheChipsCaptured() {
        // Channel 1 alone is on at the start, so the two clicks swap it for channel 3. With
        // channel 3 switched on first, the selection is not empty in between.
        fx->Find<QCheckBox>("channel3")->click();
        fx->Find<QCheckBox>("channel1")->click();
        QVERIFY(fx->Settle());
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        const QByteArray& text = fx->window->ImagePage().Output().Text();
        QCOMPARE(CountOf(text, "Chip #3"), 1);
        QCOMPARE(CountOf(text, "Chip #1"), 0);
        // With no channel at all the capture is refused.
        fx->Find<QCheckBox>("channel3")->click();
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        // The start-up has already recorded the message about the missing configuration file, so
        // the refusal is the last text, not the only one.
        QCOMPARE(fx->prompts.InformedTexts().back(), std::string("All channels not selected"));
    }

    void clearBufferAsksAndClearsOnlyOnOk() {
        OutputBox& output = fx->window->ImagePage().Output();
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        QVERIFY(!output.Text().isEmpty());

        // The scripted reply to the next question: false stands for Cancel, true for OK.
        fx->prompts.askAnswer = false;
        fx->Find<QPushButton>("clearBuffer")->click();
        QVERIFY(fx->Settle());
        // Looked at only after Settle, so the text is still there because of the answer and not
        // because the clearing has yet to run.
        QVERIFY(!output.Text().isEmpty());

        fx->prompts.askAnswer = true;
        fx->Find<QPushButton>("clearBuffer")->click();
        QVERIFY(fx->Settle());
        QVERIFY(output.Text().isEmpty());
        // The stored text and the visible box are not updated together: Text() is already empty
        // here, while the widget may follow a little later, so this check waits.
        QTRY_VERIFY(output.toPlainText().isEmpty());

        QCOMPARE(fx->prompts.asked.size(), size_t{2});
        const MessageBox& box = fx->prompts.asked.front();
        QCOMPARE(box.text, std::string("Clear data buffer?"));
        QCOMPARE(box.caption, std::string("Sorvain"));
        QVERIFY(box.icon == MessageIcon::Question);
        QVERIFY(box.buttons == MessageButtons::OkCancel);
    }

    void copyPutsTheWholeTextWithItsLineEnds() {
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        fx->Find<QPushButton>("copy")->click();
        // Read straight after the click, without Settle: the copy has to be complete when the
        // click returns.
        const QString copied = QApplication::clipboard()->text();
        // Compared with the stored bytes, not with the widget, whose text has no carriage returns.
        QCOMPARE(copied.toLatin1(), fx->window->ImagePage().Output().Text());
        QVERIFY(copied.contains("\r\n"));
    }

    void displayPropertiesApplyOnOkOnly() {
        int runs = 0;
        // Serves the first two dialogs. Each time it checks the defaults, makes the same two
        // changes and presses a button: runs becomes 1 and it cancels, then 2 and it accepts. As
        // the defaults are checked again the second time, changes kept from the cancelled dialog
        // would show up here.
        fx->prompts.onDialog = [&runs](QDialog& d) {
            // A cast to a reference throws std::bad_cast when the dialog is of another type, so a
            // wrong dialog can't pass unnoticed.
            auto& dialog = dynamic_cast<DisplayPropertiesDialog&>(d);
            const auto& boxes = dialog.Boxes();
            // The defaults: no flips; row number, time stamp, settings, average on; no comma.
            QCOMPARE(boxes[0]->text(), QString("Chan1"));
            QCOMPARE(boxes[8]->text(), QString("Add comma between values"));
            QVERIFY(!boxes[8]->isChecked());
            QVERIFY(boxes[4]->isChecked());
            boxes[8]->setChecked(true);   // comma
            boxes[4]->setChecked(false);  // row number
            Press(d, ++runs == 1 ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        };
        QPushButton* button = fx->Find<QPushButton>("displayProperties");
        button->click();
        QVERIFY(fx->Settle());
        QCOMPARE(fx->Read([](Session& s) { return s.State().m_options; }), DisplayOptions{});

        button->click();
        QVERIFY(fx->Settle());
        // Starts from the defaults and changes two fields only, so a box that sets the wrong field
        // fails the comparison as well.
        DisplayOptions expected;
        expected.text.m_bAddComma = true;
        expected.text.m_bShowRowNum = false;
        QCOMPARE(fx->Read([](Session& s) { return s.State().m_options; }), expected);

        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        QVERIFY(fx->window->ImagePage().Output().Text().contains(','));

        // The next dialog opens from the options now in force.
        fx->prompts.onDialog = [](QDialog& d) {
            auto& dialog = dynamic_cast<DisplayPropertiesDialog&>(d);
            QVERIFY(dialog.Boxes()[8]->isChecked());
            QVERIFY(!dialog.Boxes()[4]->isChecked());
            Press(d, QDialogButtonBox::Cancel);
        };
        button->click();
        // Cancelled, accepted and this last one. The count also shows that the handler with its
        // checks really ran.
        QCOMPARE(fx->prompts.dialogsRun, 3);
    }

    void contrastActsOnStepsAndReleaseNotWhileDragging() {
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        QSlider* slider = fx->Find<QSlider>("contrast");
        // Read runs on the session's thread and settles, so each call first waits for the slider's
        // change to arrive there.
        auto position = [this] {
            return fx->Read([](Session& s) { return s.State().m_nContrastPos; });
        };

        // A page step takes the position to 10 and a single step one further, to 11. Both reach
        // the session at once, with no release needed.
        slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(position(), 10);
        slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(position(), 11);

        // The picture at position 11, kept to compare with the one at 90. QImage copies on write,
        // so later drawing does not change it.
        const QImage before = fx->window->ImagePage().Picture().Image();
        // Stands in for a held mouse button. The handle moves to 90, yet the session must stay at
        // 11 until the slider is let go.
        slider->setSliderDown(true);
        slider->setSliderPosition(90);
        QCOMPARE(position(), 11);
        slider->setSliderDown(false);
        QCOMPARE(position(), 90);
        // A smaller divisor draws the same frame brighter.
        QTRY_VERIFY(fx->window->ImagePage().Picture().Image() != before);
    }

    void saveImageWritesTheChosenFileAndCancelWritesNothing() {
        const QString path = fx->dir.filePath("picture.png");
        // An empty path is how the scripted file dialog says Cancel.
        fx->prompts.savePath = {};
        // There is no picture before the first capture, so there is nothing to save.
        QVERIFY(!fx->Find<QPushButton>("saveImage")->isEnabled());
        fx->Find<QPushButton>("capture")->click();
        // Enabled once the capture has begun.
        QTRY_VERIFY_WITH_TIMEOUT(fx->Find<QPushButton>("saveImage")->isEnabled(), kWaitMs);
        fx->Find<QPushButton>("saveImage")->click();
        QVERIFY(fx->Settle());
        QCOMPARE(fx->prompts.savePathAsked, 1);
        QCOMPARE(fx->prompts.saveRequest.title, QString("Save Image"));
        QCOMPARE(fx->prompts.saveRequest.suffix, QString("bmp"));
        // The cancelled dialog was shown, as the count above proves, but no file may come of it.
        QVERIFY(!QFile::exists(path));

        fx->prompts.savePath = path;
        fx->Find<QPushButton>("saveImage")->click();
        QVERIFY(fx->Settle());
        // Loads the file back from disk, so it has to be a picture that can be read and not merely
        // a file of that name.
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(336, 336));
        QCOMPARE(fx->window->statusBar()->currentMessage(), "Image saved: " + path);
        // QImage's comparison looks at the format as well as the pixels, and a loaded file may
        // come back in another format than the view's 8-bit grey, so it is converted first.
        QCOMPARE(saved.convertToFormat(QImage::Format_Grayscale8),
                 fx->window->ImagePage().Picture().Image());
    }

    void kineticSeriesEndsWithTheAverages() {
        // Sets an interval of one second and a count of two frames. The function returns true
        // because Read stores its result, which it could not do with void.
        QVERIFY(fx->Read([](Session& s) {
            s.OnKineticPropertiesOk(1, 2);
            return true;
        }));
        fx->Find<QPushButton>("startKinetic")->click();
        // Two frames one second apart, then the average block.
        QTRY_VERIFY_WITH_TIMEOUT(
            fx->window->ImagePage().Output().Text().contains("Kinetic Average"), kWaitMs);
        const QByteArray& text = fx->window->ImagePage().Output().Text();
        QCOMPARE(CountOf(text, "Frame set #"), 2);
        QVERIFY(QDir(fx->dir.filePath("KineticData")).entryList(QDir::Files).size() == 1);
        // "Stop" with no series running writes no further averages.
        fx->Find<QPushButton>("stopKinetic")->click();
        QVERIFY(fx->Settle());
        // One average block holds the phrase four times, so 4 means the block of the finished
        // series and no other; a second block would make 8.
        QCOMPARE(CountOf(fx->window->ImagePage().Output().Text(), "Kinetic Average"), 4);
    }

    void logEnableFollowsTheSession() {
        QCheckBox* log = fx->Find<QCheckBox>("logEnable");
        // Switched on before the first capture, so that the log misses none of the output it is
        // compared with at the end.
        log->click();
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        QVERIFY(log->isChecked());
        const QStringList logs = QDir(fx->dir.filePath("LogData")).entryList(QDir::Files);
        // Also guards the calls of front() below, which need an entry.
        QCOMPARE(logs.size(), 1);
        QTRY_COMPARE(fx->window->statusBar()->currentMessage(),
                     "Logging to LogData/" + logs.front());
        // The file is read only after logging has been switched off and the session has settled.
        log->click();
        QVERIFY(fx->Settle());
        QFile file(QDir(fx->dir.filePath("LogData")).filePath(logs.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), fx->window->ImagePage().Output().Text());
    }

    void dataFilesWriteEveryCaptureBesideTheLog() {
        QCheckBox* data = fx->Find<QCheckBox>("dataFiles");
        QCOMPARE(data->text(), QString("Data files"));
        data->click();
        fx->Find<QPushButton>("capture")->click();
        QVERIFY(fx->Settle());
        QVERIFY(data->isChecked());
        // The tool tip gives the folder's full path, while the status bar and the output name the
        // files relative to the working folder.
        QVERIFY(data->toolTip().endsWith(fx->dir.filePath("DataFiles")));
        // QDir lists entries sorted by name, and the checks by index below rely on that order: the
        // CSV first, then the TIFF.
        const QStringList files = QDir(fx->dir.filePath("DataFiles")).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        QVERIFY(files[0].endsWith(".csv") && files[1].endsWith(".tif"));
        QTRY_COMPARE(fx->window->statusBar()->currentMessage(),
                     "Data files: DataFiles/" + files[0] + ", DataFiles/" + files[1]);
        // The output text names them too, after the capture's rows, each on a line of its own.
        const QByteArray& text = fx->window->ImagePage().Output().Text();
        // Spells out the whole ending: a blank line after the rows, then one line for each file.
        // On a failure the last 200 bytes of the output are printed.
        QVERIFY2(text.endsWith("\r\n\r\nData file written: DataFiles/" + files[0].toLatin1() +
                               "\r\nData file written: DataFiles/" + files[1].toLatin1() + "\r\n"),
                 text.right(200).constData());
        data->click();
        QVERIFY(fx->Settle());
        QVERIFY(!data->isChecked());
    }

    // Turned off after a series, the data files leave the next series alone: no output of the
    // first run is left behind to write a summary of the second.
    void dataFilesTurnedOffAfterASeriesWriteNothingMore() {
        // Counts the boxes shown so far, the start-up's included. The same count at the end means
        // that neither series brought up a message.
        const size_t shown = fx->prompts.informed.size();
        QVERIFY(fx->Read([](Session& s) {
            s.OnKineticPropertiesOk(1, 2);
            return true;
        }));
        QCheckBox* data = fx->Find<QCheckBox>("dataFiles");
        data->click();
        // Runs one series and waits until the phrase stands in the text the given number of times.
        // The text is not cleared between runs and a series adds four, so the first call expects 4
        // and the second 8.
        const auto series = [this](int averages) {
            fx->Find<QPushButton>("startKinetic")->click();
            QTRY_COMPARE_WITH_TIMEOUT(
                CountOf(fx->window->ImagePage().Output().Text(), "Kinetic Average"), averages,
                kWaitMs);
            // The averages can be in the text before the session has ended the action that wrote
            // them, so wait for that before the folder is read.
            QVERIFY(fx->Settle());
        };
        series(4);
        const QDir folder(fx->dir.filePath("DataFiles"));
        const QStringList first = folder.entryList(QDir::Files);
        QCOMPARE(first.size(), 3);  // CSV, its summary and the TIFF
        // Named in the output text after the series' last average block, which stays as it was.
        const QByteArray& text = fx->window->ImagePage().Output().Text();
        // The last occurrence belongs to the series' final average block, so a file line found
        // after it has not split the block.
        const qsizetype blockEnd = text.lastIndexOf(" Frame average");
        for (const QString& file : first) {
            const QByteArray line = "\r\nData file written: DataFiles/" + file.toLatin1() + "\r\n";
            // A missing line gives -1, which is never greater than blockEnd, so a line that is
            // absent fails just like one in the wrong place.
            QVERIFY2(text.indexOf(line) > blockEnd, line.constData());
        }
        data->click();
        QVERIFY(fx->Settle());
        series(8);
        // The same three names as after the first series: the second has added no file.
        QCOMPARE(folder.entryList(QDir::Files), first);
        QCOMPARE(fx->prompts.informed.size(), shown);
    }

    // Rows that came while the plot was in front are in view when the box is back, as long as
    // the box was at its end; scrolled up, it stays where the user left it.
    void outputFollowsTextThatCameBehindAnotherTab() {
        OutputBox& output = fx->window->ImagePage().Output();
        QScrollBar* bar = output.verticalScrollBar();
        const auto captureBehindThePlot = [this, &output](int captures) {
            // Tab 2 hides the output box while the rows arrive; tab 0 brings it back at the end.
            fx->window->Tabs().setCurrentIndex(2);
            // A copy, not a reference, so its size stays that of the text before the captures.
            const QByteArray before = output.Text();
            // Each capture's rows land in the box in a batch of their own while it is hidden.
            for (int i = 0; i < captures; ++i) {
                fx->worker->PostCapture([](Session& s) { s.Capture(); });
                QVERIFY(fx->Settle());
                // Settle covers the session's work but not the box's own delayed update. The pause
                // lets that run, so the next capture's rows do not join this batch.
                QTest::qWait(150);
            }
            // Without new text the scroll checks after this call would prove nothing.
            QVERIFY(output.Text().size() > before.size());
            fx->window->Tabs().setCurrentIndex(0);
        };
        // Adds channels 2 to 4 to channel 1, which is on from the start, so each capture writes
        // the rows of four chips and overfills the box.
        for (int n = 2; n <= 4; ++n)
            fx->Find<QCheckBox>(qPrintable(QString("channel%1").arg(n)))->click();
        // 24x24 rows are wider than the box: the first capture, in view, brings the horizontal
        // bar, which moves the end by a line after the rows were added.
        for (QRadioButton* radio : fx->window->findChildren<QRadioButton*>())
            if (radio->text() == "24X24 Frame")
                radio->click();
        fx->worker->PostCapture([](Session& s) { s.Capture(); });
        QVERIFY(fx->Settle());
        QTRY_VERIFY(output.horizontalScrollBar()->isVisible());
        // A box with nothing to scroll has value and maximum both at 0 and would count as being at
        // its end, so the maximum must be above 0 too.
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        captureBehindThePlot(3);
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        // The last line, the capture's settings, is in view.
        const QTextBlock last = output.document()->lastBlock().previous();
        // The text ends with a line break, which leaves an empty last block; the block before it
        // holds the last line.
        QVERIFY(last.text().startsWith(" Temp (C): "));
        // cursorRect is given in viewport coordinates, so a bottom edge within the viewport's
        // height means the line is not cut off below.
        QVERIFY(output.cursorRect(QTextCursor(last)).bottom() <= output.viewport()->height());

        // Stands for a user who has scrolled back to read. The new rows raise the maximum, but the
        // value must not move.
        bar->setValue(bar->maximum() / 2);
        const int kept = bar->value();
        captureBehindThePlot(1);
        // Gives a late scroll to the end time to happen, so that the comparison would catch it.
        QTest::qWait(100);
        QCOMPARE(bar->value(), kept);
    }

    // Tab walks the window as it is laid out: down a column, then on to the next one.
    void tabFollowsTheScreen_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("Image window") << 0;
        QTest::newRow("Parameters") << 1;
    }
    void tabFollowsTheScreen() {
        QFETCH(int, tab);
        fx->window->Tabs().setCurrentIndex(tab);
        fx->window->activateWindow();
        // Keyboard focus belongs to the active window; without one, focusWidget can be null and
        // the key clicks below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(fx->window.get()));
        fx->Find<QPushButton>("openDevice")->setFocus();
        QWidget* page = fx->window->Tabs().currentWidget();
        std::vector<QWidget*> visited;
        // Widgets met before the page is reached are passed over, and the first one outside after
        // it ends the walk. The limit of 80 stops a walk that would never leave the page.
        for (int i = 0; i < 80; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (page->isAncestorOf(now))
                visited.push_back(now);
            else if (!visited.empty())
                break;
        }
        // With only a few stops the order check below would pass almost without comparing
        // anything.
        QVERIFY(visited.size() >= 8);
        // Widgets can have different parents, so their own positions are not comparable; both are
        // mapped to the window first.
        const auto place = [this](QWidget* w) {
            return QRect(w->mapTo(fx->window.get(), QPoint(0, 0)), w->size());
        };
        for (size_t i = 1; i < visited.size(); ++i) {
            const QRect a = place(visited[i - 1]), b = place(visited[i]);
            // The next widget must lie to the right of the last one or below it, give or take 2
            // pixels where edges touch. After a widget at the foot of a column whose right() is
            // 100, one at the top of the next column with left() 120 passes, though it is higher
            // up. A step back to the left without going down fails.
            const bool right = b.left() >= a.right() - 2;
            const bool below = b.top() >= a.bottom() - 2;
            // Builds the failure text from class, object name and rectangle, so that a widget
            // without a name can still be found.
            const auto name = [](QWidget* w, QRect r) {
                return QString("%1 %2 (%3,%4 %5x%6)")
                    .arg(w->metaObject()->className(), w->objectName())
                    .arg(r.x())
                    .arg(r.y())
                    .arg(r.width())
                    .arg(r.height());
            };
            QVERIFY2(right || below,
                     qPrintable(name(visited[i - 1], a) + " -> " + name(visited[i], b)));
        }
    }

    // These keys dismiss a QDialog by default, and the main window must not react in that way.
    // Return and the keypad's Enter are separate key codes, so both are sent.
    void enterAndEscapeLeaveTheWindowOpen() {
        QTest::keyClick(fx->window.get(), Qt::Key_Escape);
        QTest::keyClick(fx->window.get(), Qt::Key_Return);
        QTest::keyClick(fx->window.get(), Qt::Key_Enter);
        QVERIFY(fx->Settle());
        QVERIFY(fx->window->isVisible());
    }

  private:
    // Made by init and destroyed by cleanup for each test. When init fails, Qt Test does not run
    // the test function, so tests use it without a null check.
    std::unique_ptr<GuiFixture> fx;
};

QTEST_MAIN(ImageWindowTest)
#include "ImageWindowTest.moc"
