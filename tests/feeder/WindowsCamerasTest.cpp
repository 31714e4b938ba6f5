// The channels' Windows 11 cameras in the feeder: which channels vcamctl's
// list names, what the user is told after a registration, and no button at
// all where the system has no virtual cameras (Wine, Windows 10).
#include "feeder/ui/Marlo_TestGui.h"
#include "feeder/ui/WindowsCameras.h"
#include "tests/feeder/NoDevices.h"
#include "tests/feeder/TestMain.h"
#include "tests/feeder/TestSupport.h"

#include <windows.h>

#include <QTest>
#include <QToolButton>

#include <memory>

// Allows the set as a column type of the test table, whose values travel through Qt's meta-type
// system.
Q_DECLARE_METATYPE(QSet<int>)

class WindowsCameras : public QObject
{
    Q_OBJECT

private slots:
    void listedChannels_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QSet<int>>("channels");
        // The sentence printed for an empty list contains "Velt camera" as well and must not count
        // as an entry.
        QTest::newRow("none listed") << "no Velt camera is listed by Media Foundation\r\n" << QSet<int>{};
        QTest::newRow("two, Windows line ends") << "Velt Virtual camera 1\r\nVelt Virtual camera 8\r\n"
                                                << QSet<int>{1, 8};
        // Only channel 4 is left: 9 and 12 are not accepted, and 12 must not be read as 1. The
        // third line has text before the name, and the last one counts although it lacks a line
        // end.
        QTest::newRow("only whole lines of ours")
            << "Velt Virtual camera 9\nVelt Virtual camera 12\nOther Velt Virtual camera 3\nVelt Virtual camera 4"
            << QSet<int>{4};
    }
    void listedChannels()
    {
        QFETCH(QString, output);
        QFETCH(QSet<int>, channels);
        QCOMPARE(wincam::ListedChannels(output), channels);
    }

    void describe_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // The actions travel through the table as plain integers; describe() casts them back.
        const int reg = int(wincam::Action::Register), remove = int(wincam::Action::Remove);
        QTest::newRow("registered") << reg << true << 0 << 0 << "Velt Virtual camera 3 is registered for all users.";
        QTest::newRow("removed") << remove << true << 0 << 0 << "Velt Virtual camera 3 is removed.";
        // When the program did not start, the error value decides the sentence and the exit code
        // stays 0. A declined elevation has its own sentence, while other errors show their
        // number: ERROR_FILE_NOT_FOUND is 2.
        QTest::newRow("elevation declined")
            << reg << false << int(ERROR_CANCELLED) << 0 << "Nothing changed: administrator rights were not given.";
        QTest::newRow("no vcamctl") << reg << false << int(ERROR_FILE_NOT_FOUND) << 0
                                    << "vcamctl could not be started (error 2).";
        // After a start the exit code decides: 0 is success, 3 has a sentence of its own, and 1 is
        // quoted as a number.
        QTest::newRow("system refused") << reg << true << 0 << 1 << "The system refused (vcamctl exit code 1).";
        QTest::newRow("no virtual cameras")
            << remove << true << 0 << 3 << "This needs Windows 11: the system has no virtual cameras.";
    }
    void describe()
    {
        QFETCH(int, action);
        QFETCH(bool, started);
        QFETCH(int, error);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        wincam::Outcome outcome;
        outcome.started = started;
        outcome.error = static_cast<unsigned long>(error);
        outcome.exitCode = static_cast<unsigned long>(exitCode);
        // The channel is 3 in all rows, which is where the number in the first two sentences comes
        // from.
        QCOMPARE(wincam::Describe(static_cast<wincam::Action>(action), 3, outcome), says);
    }

    // Wine has no MFCreateVirtualCamera: the window is exactly as before.
    void nothingWithoutVirtualCameras()
    {
        // On a system that has the function the test stops here, before a button there could fail
        // the count below.
        QVERIFY(!wincam::ApiPresent());
        NoDevices noDevices;
        // Must exist before the window, which reads its settings from this folder. As locals are
        // destroyed in reverse order, the folder also outlasts the window.
        IsolatedSettings settings;
        Marlo_TestGui window;
        QCOMPARE(window.findChildren<QToolButton*>().size(), 0);
    }
};

VELT_REGISTER_TEST(WindowsCameras);

#include "WindowsCamerasTest.moc"
