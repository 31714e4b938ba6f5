// The crash filter in a real crashing process: the report lines reach the
// log file and the process ends with its exception code.

#include "tests/log/TempFolder.h"

#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

struct CrashCase
{
    const char* how;
    DWORD exitCode;
};

// Expects the victim beside the test program. For "C:\t\Tests.exe" the last separator is at index
// 4, so the first 5 characters, "C:\t\", are kept. Without a separator, npos + 1 wraps to 0 and
// the bare file name remains.
std::string victimPath()
{
    char exe[MAX_PATH + 1];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path = exe;
    return path.substr(0, path.find_last_of("\\/") + 1) + "crash_victim.exe";
}

// Returns the victim's exit code, or 0xFFFFFFFF if it could not be started, which differs from the
// codes the tests expect. The directory must come without a trailing backslash: placed before the
// closing quote, it would escape that quote in the victim's command line.
DWORD runVictim(const std::string& directory, const char* how)
{
    std::string command = "\"" + victimPath() + "\" \"" + directory + "\" " + how;
    STARTUPINFOA startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    // A victim still running after 60 seconds yields STILL_ACTIVE (259) as its code, so a hang
    // fails the comparison instead of blocking the tests.
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

std::vector<std::string> logLines(const std::string& name)
{
    // Binary mode keeps carriage returns visible to the checks. A missing file gives no lines at
    // all.
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);
    return lines;
}

TEST(LogCrashTest, AnUnhandledExceptionIsReportedWithItsCallStack)
{
    const CrashCase cases[] = {{"null", EXCEPTION_ACCESS_VIOLATION}, {"raise", 0xE0564C54}};
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.how);
        // A new folder for each case, so Dromel00.log can only come from the victim just run.
        TempFolder folder;
        EXPECT_EQ(runVictim(folder.withSeparator().substr(0, folder.withSeparator().size() - 1), c.how), c.exitCode);

        const std::vector<std::string> lines = logLines(folder / "Dromel00.log");
        // Picks the lines with the letter F and a time stamp; group 1 is the text after that
        // prefix.
        const std::regex fatalLine(R"(^F \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}  (.*)$)");
        std::vector<std::string> report;
        for (const std::string& line : lines) {
            std::smatch match;
            if (std::regex_match(line, match, fatalLine))
                report.push_back(match[1]);
        }
        // One line for the exception and at least one of the call stack. It has to be an ASSERT,
        // because report[0] is read next.
        ASSERT_GE(report.size(), 2u) << "no report in the log";
        // The same wording is expected in both cases, also for the raised code.
        EXPECT_TRUE(
            std::regex_match(report[0], std::regex(R"(Access violation at [0-9A-Fa-fx]+, please report a bug\.)")))
            << report[0];
        std::size_t stackLines = 0;
        for (std::size_t i = 1; i < report.size(); ++i) {
            // rfind with position 0 can match only at the start, so this tests for a prefix. No
            // other kind of line may follow the first one.
            EXPECT_EQ(report[i].rfind("CALL STACK ", 0), 0u) << report[i];
            EXPECT_EQ(report[i].back(), '.') << report[i];
            EXPECT_EQ(report[i].find('\r'), std::string::npos);
            ++stackLines;
        }
        EXPECT_GE(stackLines, 1u);
        // At least one frame names the crashing program's module and an address.
        bool victimFrame = false;
        for (const std::string& line : report)
            if (line.find("Frame ") != std::string::npos && line.find("crash_victim") != std::string::npos)
                victimFrame = true;
        EXPECT_TRUE(victimFrame);
    }
}

// The writer thread cannot put its own crash into the log: the report goes
// into its failure marker, and the filter does not wait for the dead writer.
TEST(LogCrashTest, ACrashOfTheLogWriterLeavesItsReportInTheFailureMarker)
{
    TempFolder folder;
    const std::string directory = folder.withSeparator();
    // The process still ends with the exception's code, although the thread that writes the log is
    // the one that crashed.
    EXPECT_EQ(runVictim(directory.substr(0, directory.size() - 1), "writer"), EXCEPTION_ACCESS_VIOLATION);
    const std::vector<std::string> marker = logLines(folder / "LogFile thread failed.err");
    ASSERT_FALSE(marker.empty()) << "no failure marker, or an empty one";
    bool report = false;
    bool stack = false;
    for (const std::string& line : marker) {
        // A search rather than a full match, because the line's prefix stands between the F and
        // the message.
        if (std::regex_search(line, std::regex(R"(^F .*Access violation at [0-9A-Fa-fx]+, please report a bug\.)")))
            report = true;
        if (line.find("CALL STACK ") != std::string::npos)
            stack = true;
    }
    EXPECT_TRUE(report);
    EXPECT_TRUE(stack);
}

} // namespace
