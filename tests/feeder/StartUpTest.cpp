// Orvane.exe in child processes: the single-instance guard, the command
// line, translations, and an orderly end with running channels.
#include "feeder/capture/Discovery.h"
#include "tests/feeder/TestMain.h"
#include "feeder/capture/VideoChains.h"
#include "shared/ComScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <memory>

namespace {

// A Unix path of the build tree, as Wine's Windows programs see it.
QString windowsPath(const QString& path)
{
    // A path that starts with '/' gets Wine's drive Z: put in front before its slashes are turned:
    // "/b/Orvane.exe" becomes "Z:\b\Orvane.exe". A path that already has a drive letter only has
    // its slashes turned.
    return QDir::toNativeSeparators(path.startsWith('/') ? QStringLiteral("Z:") + path : path);
}

const QString OrvaneProgram = windowsPath(QStringLiteral(ORVANE_EXE));
// Must stay below OrvaneProgram, because objects at namespace scope in one source file are
// initialized in the order of their definitions.
const QString OrvaneFolder = QFileInfo(OrvaneProgram).absolutePath();

struct TopWindow
{
    HWND handle;
    QString title;
    QString text; // the texts of its child controls
};

// Takes a snapshot of the visible top-level windows of one process. The list is empty until the
// child has shown a window, so callers ask again until they find what they need.
QList<TopWindow> windowsOf(qint64 processId)
{
    // EnumWindows accepts a plain function pointer, so its lambda cannot capture anything. The
    // process id and the result list reach it through the LPARAM argument instead.
    struct Search
    {
        DWORD pid;
        QList<TopWindow> found;
    } search{static_cast<DWORD>(processId), {}};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            auto* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // TRUE means "go on with the next window"; FALSE would end the enumeration at the
            // first window of another process.
            if (owner != s->pid || !IsWindowVisible(window))
                return TRUE;
            wchar_t title[256] = {};
            GetWindowTextW(window, title, 256);
            TopWindow top{window, QString::fromWCharArray(title), {}};
            EnumChildWindows(
                window,
                [](HWND child, LPARAM text) -> BOOL {
                    wchar_t buffer[512] = {};
                    // Each child control adds one line, even when its text is empty. The buffer
                    // holds 511 characters and the terminator; longer text is cut.
                    GetWindowTextW(child, buffer, 512);
                    *reinterpret_cast<QString*>(text) += QString::fromWCharArray(buffer) + QLatin1Char('\n');
                    return TRUE;
                },
                reinterpret_cast<LPARAM>(&top.text));
            s->found << top;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

class StartUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(OrvaneProgram), qPrintable(OrvaneProgram));
        // The feeder reads the user's own settings file: keep the real one aside.
        settingsFile = QSettings(QSettings::IniFormat, QSettings::UserScope, "Velt", "Pellora").fileName();
        QFile::remove(settingsFile + ".feeder-test");
        // Without a settings file there is nothing to keep aside; cleanupTestCase then finds no
        // copy and simply leaves the tests' own file removed.
        if (QFileInfo::exists(settingsFile))
            QVERIFY(QFile::rename(settingsFile, settingsFile + ".feeder-test"));
    }
    void cleanupTestCase()
    {
        // The file written by the tests has to go first: QFile::rename does not overwrite, so the
        // user's file would otherwise stay under its temporary name.
        QFile::remove(settingsFile);
        if (QFileInfo::exists(settingsFile + ".feeder-test"))
            QFile::rename(settingsFile + ".feeder-test", settingsFile);
    }
    void init()
    {
        // QtTest calls init before each test function and each of its data rows, so every run
        // reads a log folder that no earlier child has written to.
        logFolder = std::make_unique<QTemporaryDir>(QStringLiteral("startup-XXXXXX"));
        writeSettings({{"Options/LogDir", QDir(logFolder->path()).absolutePath().replace('/', '\\')}});
    }
    void cleanup()
    {
        // A failed check returns from the test function at once and can leave children running.
        // They are ended here so that they cannot disturb the next test.
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(30000);
            }
        }
        processes.clear();
        // Comes after the processes have ended, since a log file that a child still holds open
        // could keep the folder from being removed.
        logFolder.reset();
    }

    void versionPrintsAndEnds_data()
    {
        QTest::addColumn<bool>("anotherFeederRuns");
        QTest::newRow("alone") << false;
        QTest::newRow("while another feeder runs") << true;
    }

    // The version is printed before anything else starts: no instance check,
    // no window or devices, no log file.
    void versionPrintsAndEnds()
    {
        QFETCH(bool, anotherFeederRuns);
        writeSettings({{"Camera1/VideoSource", "Unplugged camera"}});
        // The guard a running feeder holds.
        HANDLE guard = anotherFeederRuns ? CreateMutexA(nullptr, FALSE, "Global\\Orvane_Mutex") : nullptr;
        QProcess* feeder = start({"-L", "de_DE", "--version"});
        // The result is kept and checked only after the guard is closed. A failing QVERIFY here
        // would return early and leave the mutex open for the tests that follow. Closing it before
        // the wait would be wrong too, because the name must exist while the child runs.
        const bool finished = feeder->waitForFinished(60000);
        if (guard)
            CloseHandle(guard);
        QVERIFY(finished);
        QCOMPARE(feeder->exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(feeder->readAllStandardOutput()).trimmed(),
                 QStringLiteral("Orvane 1.3.2 (build 20260710)"));
        QVERIFY2(log().isEmpty(), qPrintable(log()));
    }

    void secondInstanceIsRefused()
    {
        if (!haveDisplay())
            QSKIP("needs an X display for real windows");
        QProcess* first = start({});
        // The second feeder starts only after a sign of life from the first. Started together,
        // either of them could be the one that is refused.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Running on Qt version"), 60000);
        QProcess* second = start({});
        QList<TopWindow> boxes;
        // The assignment sits inside the condition, so the list that ended the wait is the same
        // one the checks below read.
        QTRY_VERIFY_WITH_TIMEOUT(!(boxes = windowsOf(second->processId())).isEmpty(), 60000);
        QCOMPARE(boxes[0].title, QStringLiteral("Orvane"));
        QVERIFY2(boxes[0].text.contains("Cannot run this application twice on one system."), qPrintable(boxes[0].text));
        // Acts like a click on OK. The message is posted, not sent, so the test does not wait for
        // the other process to handle it.
        PostMessageW(boxes[0].handle, WM_COMMAND, IDOK, 0);
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitCode(), -1);
        // Standard output is in text mode: the line feed arrives as CR LF.
        QCOMPARE(QString::fromLocal8Bit(second->readAllStandardOutput()).remove(QLatin1Char('\r')),
                 QStringLiteral("\nCannot run this application twice on one system."));
        QCOMPARE(first->state(), QProcess::Running);
        closeMainWindow(first);
    }

    void commandLineAndGermanTranslation()
    {
        if (!haveDisplay())
            QSKIP("needs an X display for real windows");
        // The log folder is fresh, so a file of this name in it is certain not to exist.
        const QString absent = windowsPath(QDir(logFolder->path()).absoluteFilePath("absent.cfg"));
        QProcess* feeder = start({"-L", "de_DE", "--config", absent, "-c"});
        // The checks below read the log just once, without waiting, so the wait is for the line of
        // the last argument given.
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Command line argument -c."), 60000);
        QVERIFY(log().contains(QStringLiteral("E ")));
        QVERIFY(log().contains(QStringLiteral("Cannot open configuration file: '%1'").arg(absent)));
        QVERIFY(log().contains("Command line argument -L."));
        // de_DE is the value of -L and must not be reported as an argument of its own.
        QVERIFY(!log().contains("Command line argument de_DE."));
        QVERIFY(!log().contains("Cannot load message translation"));
        closeMainWindow(feeder);
    }

    void translationWarnings_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("inProgramFolder");
        QTest::addColumn<QString>("warning");
        // An empty warning means that none may appear.
        QTest::newRow("German beside the program") << QStringList{"-L", "de_DE"} << true << QString();
        // Here the child's working directory is the fresh log folder, which holds no translation
        // file.
        QTest::newRow("German elsewhere")
            << QStringList{"-L", "de_DE"} << false << "Cannot load message translation for locale \"de_DE\".";
        QTest::newRow("English needs no file") << QStringList{"-L", "en_US"} << true << QString();
        // Whatever follows -L is taken as the locale, even when it looks like another option.
        QTest::newRow("option as locale")
            << QStringList{"-L", "--config"} << true << "Cannot load message translation for locale \"--config\".";
    }

    void translationWarnings()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, inProgramFolder);
        QFETCH(QString, warning);
        // Without a warning to wait for, only the end of the run tells that none came.
        if (warning.isEmpty() && !haveDisplay())
            QSKIP("needs an X display for real windows");
        QProcess* feeder = start(arguments, inProgramFolder);
        if (warning.isEmpty()) {
            closeMainWindow(feeder);
            QVERIFY(!log().contains("Cannot load message translation"));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(log().contains(warning), 60000);
        QVERIFY2(log().contains("W "), qPrintable(log()));
        // Without a display there is no window to close; cleanup then kills the process.
        if (haveDisplay())
            closeMainWindow(feeder);
    }

    void closingWithRunningChannelsEndsNormally()
    {
        if (!haveDisplay())
            QSKIP("needs an X display for real windows");
        const sharedvideo::ComScope com;
        discoverDevices();
        // Searching a string list with a regular expression needs a match of the whole entry,
        // hence the trailing ".*" for whatever follows the camera's name.
        const int index = cameraNames.indexOf(QRegularExpression(QStringLiteral("Pattern camera.*")));
        QVERIFY2(index >= 0, qPrintable(cameraNames.join(", ")));
        const QString camera = cameraNames[index];
        // The test process gives up its own filters and chains before the child opens the same
        // camera. The name was copied first and goes to the child through the settings file.
        cameraFilters.clear();
        for (VideoChain& chain : videoChains)
            chain.shutdown();
        writeSettings({{"Camera1/VideoSource", camera},
                       {"Camera1/Autorun", 2},
                       {"Camera1/SharedBlockName", "Global\\FeederStartUpTest"}});

        QProcess* feeder = start({});
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Starting virtual camera #1"), 60000);
        closeMainWindow(feeder);
        // The channel was still running when the close came, and no stop line may appear for it.
        // The log is complete here, because closeMainWindow has waited for its final line.
        QVERIFY(!log().contains("Stopping virtual camera"));
    }

private:
    // Message boxes and the window's close box exist only on a real display
    // (scripts/test runs the suite under Xvfb when there is none).
    static bool haveDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

    // The returned pointer is owned by the processes list and is valid until cleanup. A failed
    // start only prints a warning here; the test itself fails later, at its first wait for the
    // child.
    QProcess* start(const QStringList& arguments, bool inProgramFolder = true)
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(OrvaneProgram);
        // The platform option overrides a QT_QPA_PLATFORM variable inherited from the test's
        // environment, which could otherwise leave the child without real windows.
        process->setArguments(QStringList{"-platform", "windows"} + arguments);
        process->setWorkingDirectory(inProgramFolder ? OrvaneFolder : QDir(logFolder->path()).absolutePath());
        process->start();
        if (!process->waitForStarted(30000))
            qWarning("Orvane did not start: %s", qPrintable(process->errorString()));
        // The local pointer is empty after the move, so the result has to come from the list.
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    // Closes the feeder's main window like its close box, then expects a
    // normal end.
    void closeMainWindow(QProcess* feeder)
    {
        // A failed check in this helper returns from the helper only. The test is marked as
        // failed, but the caller carries on with its next statement.
        HWND main = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const TopWindow& w : windowsOf(feeder->processId()))
                    if (w.title == QLatin1String("Marlo Virtual camera cfg"))
                        main = w.handle;
                return main != nullptr;
            }(),
            60000);
        PostMessageW(main, WM_CLOSE, 0, 0);
        QVERIFY(feeder->waitForFinished(60000));
        // The exit code means something only after a normal exit, so the status is checked first.
        QCOMPARE(feeder->exitStatus(), QProcess::NormalExit);
        QCOMPARE(feeder->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Application finished with return value 0."), 10000);
    }

    void writeSettings(const QList<QPair<QString, QVariant>>& values)
    {
        // QSettings writes its changes at the latest when it is destroyed, so the file is complete
        // on return and a child started afterwards reads it. Keys that are not given keep their
        // values, also those set by an earlier test; a test that depends on a key must write it
        // itself.
        QSettings settings(settingsFile, QSettings::IniFormat);
        for (const auto& [key, value] : values)
            settings.setValue(key, value);
    }

    // Everything logged into the test's log folder so far.
    QString log() const
    {
        QString all;
        // Sorting by name puts numbered files in the order of their numbers. The files are read
        // anew on each call, which lets callers poll; with no log file the result is empty.
        for (const QFileInfo& file : QDir(logFolder->path()).entryInfoList({"Dromel*.log"}, QDir::Files, QDir::Name)) {
            QFile f(file.absoluteFilePath());
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromLocal8Bit(f.readAll());
        }
        return all;
    }

    // Set once in initTestCase, before the first init writes to it.
    QString settingsFile;
    // Exists only between init and cleanup; log() and start() use it without a null check.
    std::unique_ptr<QTemporaryDir> logFolder;
    std::vector<std::unique_ptr<QProcess>> processes;
};

VELT_REGISTER_TEST(StartUp);

#include "StartUpTest.moc"
