#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "gui/GuiOptions.h"
#include "gui/SingleInstance.h"

using namespace sorvain;

class GuiOptionsTest : public QObject {
    Q_OBJECT

  private slots:
    void parsesTheCommandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("chips");  // 0: the real instrument
        QTest::addColumn<uint>("seed");
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("wrong");
        QTest::newRow("none") << QStringList{} << 0 << 1u << "" << false;
        QTest::newRow("simulate") << QStringList{"--simulate"} << 4 << 1u << "" << false;
        QTest::newRow("two chips") << QStringList{"--simulate=2"} << 2 << 1u << "" << false;
        QTest::newRow("all") << QStringList{"--sim-seed", "9", "--simulate=1", "--config", "c.json"}
                             << 1 << 9u << "c.json" << false;
        QTest::newRow("five chips") << QStringList{"--simulate=5"} << 0 << 1u << "" << true;
        QTest::newRow("no chips") << QStringList{"--simulate="} << 0 << 1u << "" << true;
        QTest::newRow("bad seed") << QStringList{"--sim-seed", "x"} << 0 << 1u << "" << true;
        QTest::newRow("config lacks file") << QStringList{"--config"} << 0 << 1u << "" << true;
        QTest::newRow("unknown") << QStringList{"--replay", "f"} << 0 << 1u << "" << true;
    }
    void parsesTheCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, chips);
        QFETCH(uint, seed);
        QFETCH(QString, config);
        QFETCH(bool, wrong);
        std::vector<std::string> list;
        for (const QString& a : args)
            list.push_back(a.toStdString());
        const GuiOptionsResult result = ParseGuiOptions(list);
        QCOMPARE(!result.error.empty(), wrong);
        if (wrong)
            return;
        QCOMPARE(result.options.simulateChips.value_or(0), chips);
        QCOMPARE(result.options.simSeed, seed);
        QCOMPARE(QString::fromStdString(result.options.configFile), config);
    }

    // A second copy finds the lock taken; it frees when the first copy ends.
    void secondCopyFindsTheLockTaken() {
        QTemporaryDir dir;
        const QString path = dir.filePath("com_merovan_sorvain_release");
        {
            const SingleInstance first(path);
            QVERIFY(first.Acquired());
            const SingleInstance second(path);
            QVERIFY(!second.Acquired());
        }
        const SingleInstance later(path);
        QVERIFY(later.Acquired());
    }

    // The lock lies in the user's runtime folder, so that another user's copy does not take it.
    void lockPathLiesInTheUsersRuntimeFolder() {
        QTemporaryDir runtime;
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        const bool had = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        const QString path = DefaultInstanceLockPath();
        had ? qputenv("XDG_RUNTIME_DIR", previous) : qunsetenv("XDG_RUNTIME_DIR");
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
    }
};

QTEST_MAIN(GuiOptionsTest)
#include "GuiOptionsTest.moc"
