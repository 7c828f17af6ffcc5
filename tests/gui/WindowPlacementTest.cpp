#include <QMainWindow>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "gui/GuiFixture.h"
#include "gui/WindowPlacement.h"

using namespace sorvain;

class WindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    // The area is (0, 30) to (1279, 829).
    void fitsIntoTheAvailableArea_data() {
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("inside") << QRect(10, 40, 600, 400) << QRect(10, 40, 600, 400);
        QTest::newRow("too large") << QRect(0, 0, 1860, 1080) << QRect(0, 30, 1280, 800);
        QTest::newRow("off the right") << QRect(1000, 100, 600, 400) << QRect(680, 100, 600, 400);
        QTest::newRow("above the top") << QRect(-50, -20, 600, 400) << QRect(0, 30, 600, 400);
    }
    void fitsIntoTheAvailableArea() {
        QFETCH(QRect, wanted);
        QFETCH(QRect, fitted);
        QCOMPARE(FitInto(wanted, QRect(0, 30, 1280, 800)), fitted);
    }

    // The screen (0, 0, 1920, 1080) leaves (0, 0, 1920, 1048) inside the frame. A size the last
    // screen squeezed gives way to the window's own; one the user chose is kept.
    void placesTheWindowForTheScreenItOpensOn_data() {
        QTest::addColumn<QRect>("saved");
        QTest::addColumn<QSize>("savedScreen");
        QTest::addColumn<QRect>("placed");
        QTest::newRow("first start") << QRect() << QSize() << QRect(340, 180, 1240, 720);
        QTest::newRow("squeezed by a small screen at 150 %")
            << QRect(0, 0, 911, 480) << QSize(910, 480) << QRect(340, 180, 1240, 720);
        QTest::newRow("squeezed in height only")
            << QRect(100, 50, 1300, 700) << QSize(1366, 720) << QRect(310, 180, 1300, 720);
        QTest::newRow("chosen small on a large screen")
            << QRect(200, 100, 700, 400) << QSize(1920, 1048) << QRect(200, 100, 700, 400);
        QTest::newRow("from a larger screen")
            << QRect(2000, 100, 2400, 1300) << QSize(2560, 1408) << QRect(0, 0, 1920, 1048);
        QTest::newRow("saved before the screen was kept")
            << QRect(10, 20, 911, 480) << QSize() << QRect(10, 20, 911, 480);
    }
    void placesTheWindowForTheScreenItOpensOn() {
        QFETCH(QRect, saved);
        QFETCH(QSize, savedScreen);
        QFETCH(QRect, placed);
        QCOMPARE(PlaceWindow(saved, savedScreen, QSize(1240, 720), QRect(0, 0, 1920, 1080)),
                 placed);
    }

    // The window's style has no maximize box, which a window manager honours only with the
    // customize hint.
    void theWindowHasNoMaximizeButton() {
        test::GuiFixture fx;
        const Qt::WindowFlags flags = fx.window->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint);
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowTitleHint);
    }

    // A 1366 x 768 screen at 150 % leaves about 910 x 480 for the window inside its frame, after a
    // panel: the pages scroll instead of making the window larger, status bar included.
    void theMainWindowFitsASmallScreenAtLargeScale() {
        test::GuiFixture fx;
        QVERIFY(fx.Settle());
        const QSize least = fx.window->minimumSizeHint();
        QVERIFY2(least.width() <= 910 && least.height() <= 480,
                 qPrintable(QString("%1 x %2").arg(least.width()).arg(least.height())));
        fx.window->resize(900, 470);
        QVERIFY(QTest::qWaitForWindowExposed(fx.window.get()));
        QVERIFY(fx.window->height() <= 480);
    }

    // Size, position and tab come back from the user's settings file, never from Config.json.
    void remembersSizePositionAndTab() {
        QTemporaryDir dir;
        const QString path = dir.filePath("window.ini");
        {
            QMainWindow window;
            auto* tabs = new QTabWidget(&window);
            tabs->addTab(new QWidget, "a");
            tabs->addTab(new QWidget, "b");
            window.resize(500, 300);
            window.move(40, 60);
            tabs->setCurrentIndex(1);
            QSettings settings(path, QSettings::IniFormat);
            SavePlacement(settings, window, *tabs);
        }
        QMainWindow window;
        auto* tabs = new QTabWidget(&window);
        tabs->addTab(new QWidget, "a");
        tabs->addTab(new QWidget, "b");
        QSettings settings(path, QSettings::IniFormat);
        RestorePlacement(settings, window, *tabs);
        QCOMPARE(window.size(), QSize(500, 300));
        QCOMPARE(window.pos(), QPoint(40, 60));
        QCOMPARE(tabs->currentIndex(), 1);
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
