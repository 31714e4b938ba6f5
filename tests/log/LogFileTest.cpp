// The log file writer in a temporary folder: file choice, rotation, the
// queue limit, open failures and the header block.

#include "tests/log/CaptureTarget.h"
#include "feeder/log/LogFile.h"
#include "feeder/log/LogMessage.h"
#include "tests/log/LogTestState.h"
#include "tests/log/TempFolder.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Binary mode keeps CR LF as it is on disk. A missing file reads as an empty string, so tests that
// need to tell the two apart use exists().
std::string readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Also true for a directory of that name.
bool exists(const std::string& name)
{
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Cuts at the line feed only, so "a\r\nb" gives "a\r" and "b". Expectations that end in "---\r"
// depend on this.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Writes `content` to `name` and stamps it `minutesAgo` in the past.
void makeFile(const std::string& name, const std::string& content, int minutesAgo)
{
    // The temporary stream is closed at the end of this statement. It must be, since the file is
    // opened next without sharing, and a later write would replace the time stamp set below.
    std::ofstream(name, std::ios::binary) << content;
    HANDLE file = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER stamp{{now.dwLowDateTime, now.dwHighDateTime}};
    // File times count units of 100 nanoseconds, 10,000,000 to a second: 30 minutes are 30 * 60 *
    // 10,000,000 = 18,000,000,000 units.
    stamp.QuadPart -= static_cast<ULONGLONG>(minutesAgo) * 60ull * 10000000ull;
    FILETIME written{stamp.LowPart, stamp.HighPart};
    SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
}

std::string numbered(const TempFolder& folder, int number)
{
    char name[32];
    std::snprintf(name, sizeof name, "Dromel%02d.log", number);
    return folder / name;
}

class LogFileTest : public LogStateTest
{
protected:
    // The lines under test are built whatever targets are registered.
    void SetUp() override { resetLogState(FlattenLines | BuildAll); }
    // New for each test, and destroyed after the test body, so a LogFile declared in the body has
    // closed its file by then.
    TempFolder folder;
};

// Writes one line through the target and waits until it is on disk.
void writeLine(LogFile& log, const std::string& body)
{
    // The body goes through "%s" so that a percent sign in it is not read as a format.
    LogMessage message(Info, "%s", body.c_str());
    // Handed directly to this log, not sent to the registered targets, so a CaptureTarget does not
    // see the line.
    log.write(Info, message.text);
    log.waitUntilWritten(200, 10);
}

TEST_F(LogFileTest, ContinuesTheNewestFileIgnoringDirectories)
{
    makeFile(numbered(folder, 2), "two\n", 30);
    makeFile(numbered(folder, 3), "three\n", 20);
    // The directory has the highest number and the newest time, so it would win by either measure
    // if directories were not skipped.
    CreateDirectoryA(numbered(folder, 77).c_str(), nullptr);
    {
        // The inner scope ends the log before the file is read, so everything has been written and
        // the file is closed.
        LogFile log(2000000, 10);
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
        writeLine(log, "continued");
        EXPECT_EQ(log.currentFileNumber(), 3u);
    }
    const std::string three = readFile(numbered(folder, 3));
    // The old content stays in front, and the header begins with an empty line of its own.
    EXPECT_THAT(three, StartsWith("three\n\n--- *** Start logging."));
    EXPECT_THAT(three, HasSubstr("  continued\n"));
    EXPECT_EQ(readFile(numbered(folder, 2)), "two\n");
}

TEST_F(LogFileTest, StartsAtZeroWithoutAFileToContinue)
{
    {
        LogFile log(2000000, 10);
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
        writeLine(log, "first");
    }
    EXPECT_THAT(readFile(numbered(folder, 0)), HasSubstr("  first\n"));
}

struct RotationCase
{
    const char* name;
    int newest;    // continued file, nearly full
    int next;      // file that receives the following lines
    int deleted;   // file that falls out of the kept range
    int keptOlder; // an older file that stays
};

TEST_F(LogFileTest, AFullFileMovesOnAndDeletesTheOldest)
{
    // Ten files exist before the move and ten remain after it. From 9 the next is 10, so 0 goes
    // and 1 stays. From 99 the number wraps to 00, so 90 is the oldest although 00 is the lower
    // number.
    const RotationCase cases[] = {{"09 to 10", 9, 10, 0, 1}, {"99 to 00", 99, 0, 90, 91}};
    for (const RotationCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder local;
        for (int back = 9; back >= 0; --back) {
            // Adding 100 before the remainder keeps the number from going negative. For newest 99
            // the loop makes 90 to 99, for newest 9 it makes 0 to 9, with ages falling from 10
            // minutes to 1.
            const int number = (c.newest - back + 100) % 100;
            // The newest file holds 191 bytes; the header block takes it past the limit of 300, so
            // the line written afterwards belongs in the next file.
            makeFile(numbered(local, number), back == 0 ? std::string(190, 'x') + "\n" : "old\n", back + 1);
        }
        {
            LogFile log(300, 10);
            log.open(local.withSeparator().c_str(), "Dromel", "log", 2);
            writeLine(log, "after the limit");
        }
        const std::string full = readFile(numbered(local, c.newest));
        EXPECT_GE(full.size(), 300u);
        EXPECT_THAT(readFile(numbered(local, c.next)), HasSubstr("after the limit"));
        EXPECT_FALSE(exists(numbered(local, c.deleted)));
        EXPECT_TRUE(exists(numbered(local, c.keptOlder)));
    }
}

TEST_F(LogFileTest, CounterWidthZeroRestartsTheSingleFile)
{
    LogFile log(300, 10);
    // With a width of zero the name carries no number: "Dromel.log".
    log.open(folder.withSeparator().c_str(), "Dromel", "log", 0);
    // Waits for the header, so that it is in the file before the long line fills it.
    log.waitUntilWritten(200, 10);
    writeLine(log, std::string(300, 'y'));
    // The full file is removed right after the line that filled it, not when the next line
    // arrives.
    EXPECT_FALSE(exists(folder / "Dromel.log"));
    writeLine(log, "fresh start");
    // Exactly one line: the restarted file gets no new header.
    EXPECT_THAT(splitLines(readFile(folder / "Dromel.log")), ElementsAre(HasSubstr("  fresh start")));
}

TEST_F(LogFileTest, DirectoryLosesTrailingSeparatorsAndSpaces)
{
    // The path ends in two separators, a space and a tab. All four go, and a single "/" is put in
    // their place.
    const std::string given = folder.withSeparator() + "\\ \t";
    LogFile log(2000000, 10);
    log.open(given.c_str(), "Dromel", "log", 2);
    const std::string bare = folder.withSeparator().substr(0, folder.withSeparator().size() - 1);
    EXPECT_EQ(log.directoryInUse(), bare + "/");
}

TEST_F(LogFileTest, AMissingDirectoryFallsBackToTheTemporaryPath)
{
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    LogFile log(2000000, 10);
    // Neither "missing" nor "deeper" exists. The base name differs from the other tests because
    // the temporary path is shared with other programs.
    log.open((folder / "missing/deeper").c_str(), "VeltLogFallback", "log", 2);
    EXPECT_EQ(log.directoryInUse(), temp);
    log.waitUntilWritten(200, 10);
    const std::string fallback = std::string(temp) + "VeltLogFallback00.log";
    EXPECT_TRUE(exists(fallback));
    DeleteFileA(fallback.c_str());
}

TEST_F(LogFileTest, AStalledWriterKeeps4999LinesAndTheMarker)
{
    {
        LogFile log(50000000, 10);
        // The log has not been opened yet, so the writer has no file and the lines pile up in the
        // queue.
        for (int i = 0; i < 6000; ++i) {
            LogMessage message(Info, "queued %d", i);
            log.write(Info, message.text);
        }
        // Gives the waiting lines a file to go to; leaving the scope then completes the writing
        // before the file is read.
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
    }
    // Header lines queued after the writer freed slots may follow.
    const std::vector<std::string> lines = splitLines(readFile(numbered(folder, 0)));
    // 4999 lines, numbered 0 to 4998, and the marker make 5000. The remaining 1001 of the 6000
    // lines are dropped, so the oldest lines are the ones that survive.
    ASSERT_GE(lines.size(), 5000u);
    EXPECT_THAT(lines[0], HasSubstr("  queued 0"));
    EXPECT_THAT(lines[4998], HasSubstr("  queued 4998"));
    EXPECT_EQ(lines[4999], "--- *** Log file buffer is full. *** ---\r");
}

TEST_F(LogFileTest, AnUnopenableFileIsReportedOnceUntilTheNextOpen)
{
    // Declared before the log, so it is destroyed after it and can still receive reports while the
    // log shuts down.
    CaptureTarget reports(Debug);
    registerTarget(&reports);
    // A directory that already has the log file's name makes opening the file fail.
    CreateDirectoryA(numbered(folder, 0).c_str(), nullptr);
    LogFile log(2000000, 10);
    // Counts over everything received so far, so the second open raises the total from 1 to 2.
    auto failures = [&] {
        int count = 0;
        for (const std::string& body : reports.bodies())
            if (body.rfind("LogFile: Cannot open log file ", 0) == 0)
                ++count;
        return count;
    };
    log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
    // Three lines are lost, but the failure is reported once for all of them.
    for (int i = 0; i < 3; ++i)
        writeLine(log, "lost");
    EXPECT_EQ(failures(), 1);
    log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
    log.waitUntilWritten(200, 10);
    EXPECT_EQ(failures(), 2);
    EXPECT_THAT(reports.bodies()[0], HasSubstr(log.directoryInUse() + "Dromel00.log. Error: 0x"));
    EXPECT_EQ(reports.taken()[0].level, Warning);
}

TEST_F(LogFileTest, ANameLongerThan259CharactersFailsWithoutACutName)
{
    CaptureTarget reports(Debug);
    registerTarget(&reports);
    // The base name alone has 260 characters, already too long before folder, number and extension
    // are added.
    const std::string longBase(260, 'n');
    {
        LogFile log(2000000, 10);
        log.open(folder.withSeparator().c_str(), longBase.c_str(), "log", 2);
        writeLine(log, "nowhere");
    }
    ASSERT_FALSE(reports.bodies().empty());
    // 0xCE is 206, ERROR_FILENAME_EXCED_RANGE.
    EXPECT_THAT(reports.bodies()[0], HasSubstr("Error: 0x000000CE"));
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder / "*").c_str(), &entry);
    int entries = 0;
    do {
        // Passes over "." and "..", which every listing of a folder contains. Any other entry
        // would be a file made under a shortened name.
        if (entry.cFileName[0] != '.')
            ++entries;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    EXPECT_EQ(entries, 0);
}

TEST_F(LogFileTest, TheFirstOpeningIsAnnouncedOnce)
{
    CaptureTarget reports(Debug);
    registerTarget(&reports);
    LogFile log(2000000, 10);
    log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
    writeLine(log, "one");
    writeLine(log, "two");
    // Exact match: the two lines written are absent, because writeLine bypasses the registered
    // targets, and the second one brings no further announcement.
    EXPECT_THAT(reports.bodies(), ElementsAre("LogFile: File \"" + log.directoryInUse() + "Dromel00.log\" opened.\n"));
}

TEST_F(LogFileTest, LinesFromManyThreadsAllArriveWhole)
{
    {
        LogFile log(2000000, 10);
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
        // Needed here because the threads use send(), which goes to the registered targets.
        registerTarget(&log);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                // 4000 lines in all: they fit the queue even if the writer lags.
                for (int i = 0; i < 1000; ++i)
                    LogMessage(Info, "thread %d line %d", t, i).send();
            });
        for (std::thread& thread : threads)
            thread.join();
        log.waitUntilWritten(500, 10);
    }
    // A set counts different bodies, so a line that is lost, or written twice in place of another,
    // makes the total too small.
    std::set<std::string> bodies;
    // The prefix has 27 characters: the level letter and a space, 23 for date and time, and two
    // spaces. Lines of the header do not start with 'I' and drop out.
    for (const std::string& line : splitLines(readFile(numbered(folder, 0))))
        if (line.size() > 27 && line[0] == 'I')
            bodies.insert(line.substr(27));
    EXPECT_EQ(bodies.size(), 4000u + 1u); // and "File ... opened."
    EXPECT_EQ(bodies.count("thread 3 line 999"), 1u);
}

TEST_F(LogFileTest, AnOldFileThatCannotBeDeletedIsReported)
{
    CaptureTarget reports(Debug);
    registerTarget(&reports);
    // File 9 is the newest and nearly full, so the log moves on to 10 and file 0 falls out of the
    // kept range, as in the rotation test.
    makeFile(numbered(folder, 0), "old\n", 3);
    makeFile(numbered(folder, 9), std::string(190, 'x') + "\n", 2);
    // Windows refuses to delete a read-only file with error 5, access denied, which is the code
    // expected below.
    SetFileAttributesA(numbered(folder, 0).c_str(), FILE_ATTRIBUTE_READONLY);
    {
        LogFile log(300, 10);
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
        writeLine(log, "after the limit");
        std::vector<std::string> failures;
        for (const CapturedLine& line : reports.taken())
            if (line.text.find("Cannot delete old log file") != std::string::npos)
                failures.push_back(line.text);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_THAT(failures[0], HasSubstr("LogFile: Cannot delete old log file \"" + log.directoryInUse() +
                                           "Dromel00.log\". Error=0x00000005 ("));
        EXPECT_EQ(failures[0][0], 'W');
    }
    // Makes the file deletable again so that the temporary folder can be removed.
    SetFileAttributesA(numbered(folder, 0).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A target that throws from write once, as a faulty receiver might.
class ThrowingTarget : public MessageTarget
{
public:
    explicit ThrowingTarget(bool throwLogMessage) : MessageTarget(Debug), throwLogMessage(throwLogMessage) {}
    void write(int, const char* text) override
    {
        // Waits for the announcement of the opened file, so that the exception arises while the
        // log's writer is reporting.
        if (!thrown && std::string(text).find("opened") != std::string::npos) {
            // Set before the throw, so the report about this exception passes through the target
            // without a second one.
            thrown = true;
            if (throwLogMessage)
                throw LogMessage(Error, "target refused");
            throw std::runtime_error("target refused");
        }
    }
    bool throwLogMessage;
    bool thrown = false;
};

TEST_F(LogFileTest, AnExceptionInTheWriterLeavesTheMarkerFileAndAReport)
{
    // The two kinds of exception are reported differently, so both are run, each with a folder and
    // targets of its own.
    for (bool throwLogMessage : {false, true}) {
        SCOPED_TRACE(throwLogMessage);
        TempFolder local;
        CaptureTarget reports(Debug);
        ThrowingTarget thrower(throwLogMessage);
        registerTarget(&reports);
        registerTarget(&thrower);
        LogFile log(2000000, 10);
        log.open(local.withSeparator().c_str(), "Dromel", "log", 2);
        log.waitUntilWritten(200, 10);
        // The marker may appear a little after the wait above ends; this allows it up to 100 * 10
        // ms, one second.
        for (int i = 0; i < 100 && !exists(local / "LogFile thread failed.err"); ++i)
            Sleep(10);
        EXPECT_TRUE(exists(local / "LogFile thread failed.err"));
        const std::vector<CapturedLine> lines = reports.taken();
        ASSERT_FALSE(lines.empty());
        if (throwLogMessage) {
            // A thrown LogMessage is reported as it is, with its own level and text. Other
            // exceptions lead to the general line at level Severe.
            EXPECT_EQ(lines.back().level, Error);
            EXPECT_THAT(lines.back().text, HasSubstr("  target refused\n"));
        } else {
            EXPECT_EQ(lines.back().level, Severe);
            EXPECT_THAT(lines.back().text, HasSubstr("  LogFile: Unexpected crash in log thread.\n"));
        }
    }
}

class PathlessLogFile : public LogFile
{
public:
    using LogFile::LogFile;

protected:
    // Zero is also what GetModuleFileName returns on failure, so the header is built as if the
    // path could not be found.
    DWORD executableFileName(char*, DWORD) override { return 0; }
};

TEST_F(LogFileTest, HeaderNamesTheExecutableItsTimeAndVersion)
{
    {
        LogFile log(2000000, 10);
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
        log.waitUntilWritten(200, 10);
    }
    char exe[MAX_PATH + 1];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    const std::string text = readFile(numbered(folder, 0));
    // The expression must match the whole file, so nothing but the header may be in it. The first
    // two line ends are a bare line feed, the later ones CR LF.
    const std::regex header(
        "^\n--- \\*\\*\\* Start logging\\. - Time:  \\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  \\*\\*\\* ---\n"
        "--- \\*\\*\\* File: ([^\r\n]*) \\*\\*\\* ---\r\n"
        "--- \\*\\*\\* Modification: (\\d{4})/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"
        " - IName: LogFileTests - Version: 1\\.3\\.2\\.6 \\*\\*\\* ---\r\n$");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, header)) << text;
    EXPECT_EQ(match[1].str(), exe);
    // Year 0000 is what the header shows when the executable's time is unknown, as the next test
    // checks.
    EXPECT_NE(match[2].str(), "0000");
}

TEST_F(LogFileTest, HeaderWithoutExecutablePathSaysUnknown)
{
    {
        PathlessLogFile log(2000000, 10);
        log.open(folder.withSeparator().c_str(), "Dromel", "log", 2);
        log.waitUntilWritten(200, 10);
    }
    const std::vector<std::string> lines = splitLines(readFile(numbered(folder, 0)));
    // The line feed that opens the header counts as an empty first line. The name and version are
    // missing without a path.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "");
    EXPECT_THAT(lines[1], StartsWith("--- *** Start logging. - Time:  "));
    EXPECT_EQ(lines[2], "--- *** File: (unknown) *** ---\r");
    EXPECT_EQ(lines[3], "--- *** Modification: 0000/00/00 00:00:00.000 *** ---\r");
}

} // namespace
