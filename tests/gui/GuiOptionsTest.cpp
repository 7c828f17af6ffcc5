/*
 * Tests how command-line arguments become options or an error, and where the lock that marks a
 * running copy lies and who may hold it. The parsing test runs over a table of rows. The lock
 * tests steer DefaultInstanceLockPath through environment variables, which EnvSet changes for one
 * scope and then puts back, so no test passes its folders on to the next. Folders and their owners
 * are real, so the cases with another user's folder need root and are passed over without it.
 */
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "gui/GuiOptions.h"
#include "gui/SingleInstance.h"

using namespace sorvain;

// Sets an environment variable (unsets it when value is null) for the scope.
class EnvSet {
  public:
    // Members are initialised in the order they are declared, so the old state is read before the
    // body changes the variable. Only a null QString unsets; an empty one that is not null sets an
    // empty value.
    EnvSet(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value.toLocal8Bit());
    }
    // m_had tells a variable that was unset from one that was set but empty, since qgetenv returns
    // an empty array for both.
    ~EnvSet() { m_had ? qputenv(m_name, m_previous) : qunsetenv(m_name); }
    // A copy would restore the variable a second time, at the end of its own scope.
    EnvSet(const EnvSet&) = delete;
    EnvSet& operator=(const EnvSet&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

class GuiOptionsTest : public QObject {
    Q_OBJECT

  private slots:
    // In rows with wrong set, chips, seed and config are fillers: the test returns before it
    // compares them.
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
        // An equals sign with nothing after it is an error, unlike the bare --simulate, which
        // gives four chips.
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
        // Fails both ways: on a missing error and on one the row does not expect.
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
            // Both objects live in one process, so the lock must refuse a second holder there too,
            // not only between processes.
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
        // Declared after the folder, so the variable is restored before the folder it names is
        // removed.
        const EnvSet env("XDG_RUNTIME_DIR", runtime.path());
        QString refusal;
        const QString path = DefaultInstanceLockPath(refusal);
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath());
        QVERIFY(refusal.isEmpty());
    }

    // Without a runtime folder of the user's own the lock goes below the home, in a folder
    // nobody else may enter, never in the shared temporary folder.
    void withoutARuntimeFolderTheLockIsInAPrivateFolderOfTheUsers() {
        QTemporaryDir home, others;
        const EnvSet homeVar("HOME", home.path());
        // Unset, or a cache folder from the surrounding environment could replace .cache below the
        // test's home.
        const EnvSet cache("XDG_CACHE_HOME", QString());
        const bool root = ::getuid() == 0;
        if (root)
            QCOMPARE(::chown(others.path().toLocal8Bit().constData(), 65534, 65534), 0);
        // Unset, not absolute, and owned by another user: each must lead to the same folder below
        // the home, without a refusal. The later passes find that folder already made by the
        // first.
        for (const QString& runtime : {QString(), QString("relative"), others.path()}) {
            if (runtime == others.path() && !root)
                continue;  // only root can give a folder away
            const EnvSet runtimeVar("XDG_RUNTIME_DIR", runtime);
            QString refusal;
            const QString path = DefaultInstanceLockPath(refusal);
            const QString folder = home.path() + "/.cache/Sorvain";
            QCOMPARE(path, folder + "/com_merovan_sorvain_release");
            QVERIFY(refusal.isEmpty());
            QCOMPARE(
                QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                              QFileDevice::WriteGroup | QFileDevice::WriteOther),
                QFileDevice::Permissions());
        }
    }

    // Another user who made the folder first cannot stop this user's window: it is refused.
    void aLockFolderOfAnotherUserIsRefused() {
        if (::getuid() != 0)
            QSKIP("only root can make a folder that belongs to another user");
        QTemporaryDir home;
        const EnvSet homeVar("HOME", home.path());
        const EnvSet cache("XDG_CACHE_HOME", QString());
        const EnvSet runtime("XDG_RUNTIME_DIR", QString());
        const QString folder = home.path() + "/.cache/Sorvain";
        // Made before the call, so the function meets an existing folder that it does not own.
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chown(folder.toLocal8Bit().constData(), 65534, 65534), 0);
        QString refusal;
        // This call also fills refusal, so it has to come before the comparison of the text.
        QVERIFY(DefaultInstanceLockPath(refusal).isEmpty());
        QCOMPARE(refusal,
                 "Can't keep the instance lock in \"" + folder + "\": it belongs to another user.");
    }
};

QTEST_MAIN(GuiOptionsTest)
#include "GuiOptionsTest.moc"
