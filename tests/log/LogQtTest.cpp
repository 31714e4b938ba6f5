// The Qt target and the feeder's logging set-up.

#include "tests/log/CaptureTarget.h"
#include "feeder/log/LogFile.h"
#include "feeder/log/LogMessage.h"
#include "feeder/log/SetupLogging.h"
#include "tests/log/TempFolder.h"
#include "feeder/log/TgtQt.h"

#include <gmock/gmock.h>

#include <QStringList>

#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;

namespace {

TEST(LogQtTest, TheQtTargetEmitsAdmittedLinesWithTheLineFeed)
{
    TgtQt target(Info);
    QStringList emitted;
    // Connected without a receiver object, the lambda runs inside write() itself, so the list is
    // filled when the call returns.
    QObject::connect(&target, &TgtQt::logMsgAdded, [&](const QString& line) { emitted << line; });
    target.write(Info, "I 2026/01/01 00:00:00.000  shown\n");
    target.write(Trace, "T 2026/01/01 00:00:00.000  hidden\n");
    ASSERT_EQ(emitted.size(), 1);
    EXPECT_EQ(emitted[0], QStringLiteral("I 2026/01/01 00:00:00.000  shown\n"));
}

// A thread that is writing a line to the target holds its destruction off:
// the target is neither half destroyed nor freed under the writer's feet.
TEST(LogQtTest, AQtTargetGoesOnlyAfterTheWriteInProgress)
{
    auto* target = new TgtQt(Info);
    ASSERT_TRUE(registerTarget(target));
    // Both events are manual-reset and start unset, so a signal given before the other side waits
    // is not lost.
    HANDLE inWrite = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex orderLock;
    std::vector<std::string> order;
    auto note = [&](const char* what) {
        std::lock_guard<std::mutex> lock(orderLock);
        order.push_back(what);
    };
    // The target belongs to the main thread, which runs no event loop here. A direct connection
    // runs the lambda on the writer thread, inside the write; the default would queue it.
    QObject::connect(
        target, &TgtQt::logMsgAdded, target,
        [&](const QString&) {
            SetEvent(inWrite);
            // The time limit keeps a failed test from hanging for good.
            WaitForSingleObject(release, 10000);
            note("write done");
        },
        Qt::DirectConnection);

    std::thread writer([] { LogMessage(Info, "held in the target").send(); });
    ASSERT_EQ(WaitForSingleObject(inWrite, 10000), WAIT_OBJECT_0);
    std::thread destroyer([&] {
        delete target;
        note("destroyed");
    });
    // The destroyer has had its chance to finish early.
    Sleep(300);
    SetEvent(release);
    // Both threads are joined before the handles are closed, since the lambda still uses them, and
    // before the order is read without its lock.
    writer.join();
    destroyer.join();
    CloseHandle(inWrite);
    CloseHandle(release);
    EXPECT_EQ(order, (std::vector<std::string>{"write done", "destroyed"}));
}

TEST(LogQtTest, TheQtTargetIsAMessageTargetThroughTheMetaObject)
{
    TgtQt target(Info);
    EXPECT_STREQ(target.metaObject()->className(), "TgtQt");
    // qt_metacast returns a void pointer, so it must already be the address of the MessageTarget
    // part; the cast back cannot adjust it if that part lies at an offset within the object.
    EXPECT_EQ(static_cast<MessageTarget*>(target.qt_metacast("MessageTarget")), static_cast<MessageTarget*>(&target));
}

TEST(LogQtTest, SetupCreatesTheDirectoryAndRegistersFileThenQtTarget)
{
    TempFolder folder;
    // Neither "logs" nor "nested" exists in the fresh folder, so set-up has to create both levels.
    const std::string directory = folder.withSeparator() + "logs/nested";
    QStringList emitted;
    QObject::connect(&feederQtTarget(), &TgtQt::logMsgAdded, [&](const QString& line) { emitted << line; });

    EXPECT_TRUE(setupLogging(directory.c_str(), Debug));
    EXPECT_EQ(logOptions, static_cast<std::uint32_t>(FlattenLines));
    EXPECT_EQ(maxLevel, Debug);
    EXPECT_EQ(feederLogFile().level, Debug);
    EXPECT_EQ(feederQtTarget().level, Debug);
    EXPECT_EQ(feederLogFile().directoryInUse(), directory + "/");

    // The file and the Qt target fill the first two slots: eight remain.
    std::vector<std::unique_ptr<CaptureTarget>> others;
    for (int i = 0; i < 8; ++i) {
        others.push_back(std::make_unique<CaptureTarget>(Debug));
        EXPECT_TRUE(registerTarget(others.back().get()));
    }
    CaptureTarget oneTooMany(Debug);
    EXPECT_FALSE(registerTarget(&oneTooMany));

    LogMessage(Debug, "through %s", "both").send();
    LogMessage(Paranoid, "not built").send();
    // The file can lag behind send(), so the test waits for it before reading.
    feederLogFile().waitUntilWritten(200, 10);

    // Binary mode leaves line ends as they are, so a CR before the line feed would make the
    // comparison below fail.
    std::ifstream in(directory + "/Dromel00.log", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_THAT(text, HasSubstr("  through both\n"));
    EXPECT_EQ(text.find("not built"), std::string::npos);
    // The Qt target must emit the very line that another target received, prefix included, and
    // emit it once.
    EXPECT_TRUE(emitted.contains(QString::fromLatin1(others[0]->taken().back().text.c_str())));
    EXPECT_TRUE(emitted.filter(QStringLiteral("through both")).size() == 1);
}

TEST(LogQtTest, SetupReportsAnUncreatableDirectoryAndLogsToTheTemporaryPath)
{
    TempFolder folder;
    // A file takes the name of the parent folder, so no directory can be created beneath it. The
    // stream closes at the end of the statement, before set-up runs.
    std::ofstream(folder / "occupied") << "a file, not a folder";
    const std::string directory = folder.withSeparator() + "occupied/logs";
    EXPECT_FALSE(setupLogging(directory.c_str(), Debug));
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its result with a backslash, so it can be compared with the directory in
    // use directly.
    EXPECT_EQ(feederLogFile().directoryInUse(), temp);
}

} // namespace
