// The retry policies of the scripts that start our programs: which ends start
// a program once more, and the ends each policy must keep.
#include "tools/relaunch/Relaunch.h"

#include <gtest/gtest.h>

namespace {

using relaunch::Policy;
using relaunch::RunEnd;

// 80004005 is E_FAIL. The run still ends with exit code 0 in the cases below, so the policy has to
// find the failure in this line.
constexpr const char* kGraphResult = "RESULT preview=40 first_ms=12 stop_ms=30 stop_hr=80004005 avi_bytes=0\n";
// With stop_hr zero and bytes written, this line gives no reason to start again; what the reader
// said about the AVI then decides.
constexpr const char* kCleanGraphResult =
    "RESULT preview=40 first_ms=12 stop_ms=30 stop_hr=00000000 avi_bytes=9216000\n";
// The host ffmpeg reading an AVI back: one whose header the mux left broken, and a whole one.
constexpr const char* kUnreadableAvi =
    "[avi @ 0x55be47124900] Something went wrong during header parsing, tag [0][0][0][0] has size 808482921\n"
    "Input #0, avi, from 'both.avi':\n  Duration: N/A, bitrate: N/A\n"
    "Output file #0 does not contain any stream\n";
// Differs from the unreadable text in listing a stream, although both name the same input.
constexpr const char* kReadableAvi = "Input #0, avi, from 'both.avi':\n"
                                     "  Stream #0:0: Video: rawvideo (BGR[24] / 0x18524742), bgr24, 640x480, 25 fps\n";
// The cases pair this with a similar Wine line that says "File not found", which must not cause
// another start.
constexpr const char* kCannotCreate = "wine: ShellExecuteEx failed: Internal error.\n";

TEST(Relaunch, PolicyNames)
{
    // Begins as a policy other than the first one expected, and each later name also expects a
    // different value from the one before, so a parse that returned true without storing anything
    // would be noticed.
    Policy policy = Policy::Client;
    EXPECT_TRUE(relaunch::ParsePolicy("launch", policy));
    EXPECT_EQ(policy, Policy::Launch);
    EXPECT_TRUE(relaunch::ParsePolicy("verdict", policy));
    EXPECT_EQ(policy, Policy::Verdict);
    EXPECT_TRUE(relaunch::ParsePolicy("client", policy));
    EXPECT_EQ(policy, Policy::Client);
    EXPECT_TRUE(relaunch::ParsePolicy("avi-mux", policy));
    EXPECT_EQ(policy, Policy::AviMux);
    // An unknown name is refused by the return value; what the policy variable then holds is not
    // checked.
    EXPECT_FALSE(relaunch::ParsePolicy("always", policy));
}

// Each policy is given ends that call for another start and ends close to them that do not, so
// that a real failure of the program is kept and not hidden by a retry.
TEST(Relaunch, Decides)
{
    struct Case
    {
        const char* what;
        Policy policy;
        // Filled by position: the number of the start that just ended, counted from 1, its exit
        // code, its standard output, its standard error and, for the AVI Mux, what reading the
        // file back printed. The last may be left out.
        RunEnd end;
        // True when the program is to be started once more after this end.
        bool again;
    };
    // A limit of N starts shows as true at start N - 1 and false at N: avi-mux starts again after
    // the fourth and stops at the fifth, and client stops at the second. A verdict counts from
    // either stream and may be indented, but has to open its line, so "verdict: FAIL: x" is none.
    // For avi-mux the exit code does not settle it: a hung Stop with code 5 is retried when a page
    // fault was printed too, and kept when it was not.
    const Case cases[] = {
        // wine-run: only Wine's own failure to create the process, before the program printed.
        {"launch: Wine could not create the process", Policy::Launch, {1, 1, "", kCannotCreate}, true},
        {"launch: ... nor at the second start", Policy::Launch, {2, 1, "", kCannotCreate}, true},
        {"launch: three starts in all", Policy::Launch, {3, 1, "", kCannotCreate}, false},
        {"launch: a missing program",
         Policy::Launch,
         {1, 1, "", "wine: ShellExecuteEx failed: File not found.\n"},
         false},
        {"launch: the program printed, so it ran", Policy::Launch, {1, 1, "usage\r\n", kCannotCreate}, false},
        {"launch: a program's own failure", Policy::Launch, {1, 3, "", "camgrab: no such device\n"}, false},
        {"launch: a silent failure is the program's", Policy::Launch, {1, 1, "", ""}, false},
        {"launch: exit code 0 is kept", Policy::Launch, {1, 0, "", kCannotCreate}, false},
        // A client of the test scripts: a silent exit 1, once.
        {"client: ended 1 having printed nothing", Policy::Client, {1, 1, "", ""}, true},
        {"client: started once more only", Policy::Client, {2, 1, "", ""}, false},
        {"client: said why on standard error", Policy::Client, {1, 1, "", "camgrab: no such device\n"}, false},
        {"client: printed", Policy::Client, {1, 1, "opening\n", ""}, false},
        {"client: another code", Policy::Client, {1, 5, "", ""}, false},
        {"client: a silent end with 0", Policy::Client, {1, 0, "", ""}, false},
        // The verdict tool: until a PASS or FAIL line, three starts.
        {"verdict: no verdict line", Policy::Verdict, {1, 1, "", ""}, true},
        {"verdict: still none at the second start", Policy::Verdict, {2, 1, "", kCannotCreate}, true},
        {"verdict: three starts in all", Policy::Verdict, {3, 1, "", ""}, false},
        {"verdict: PASS", Policy::Verdict, {1, 0, "  PASS: 45 of 45\n", ""}, false},
        {"verdict: FAIL is a verdict too", Policy::Verdict, {1, 1, "  FAIL: 3 fallback picture(s)\n", ""}, false},
        {"verdict: the line in the standard error file", Policy::Verdict, {1, 1, "", "PASS: x\n"}, false},
        {"verdict: a word inside a line is no verdict", Policy::Verdict, {1, 2, "verdict: FAIL: x\n", ""}, true},
        {"verdict: cannot tell is tried again", Policy::Verdict, {1, 2, "", "verdict: cannot read x\n"}, true},
        // A graph into the AVI Mux: only the mux's own failures while stopping, five starts in all.
        {"avi-mux: Stop answered E_FAIL, exit 0", Policy::AviMux, {1, 0, kGraphResult, ""}, true},
        {"avi-mux: ... at the fourth start too", Policy::AviMux, {4, 0, kGraphResult, ""}, true},
        {"avi-mux: ... five starts in all", Policy::AviMux, {5, 0, kGraphResult, ""}, false},
        {"avi-mux: a fault in qcap",
         Policy::AviMux,
         {2, 1, "wine: Unhandled page fault at 0x1 in qcap (+0x2)\n", ""},
         true},
        {"avi-mux: a hung Stop with a page fault after it",
         Policy::AviMux,
         {1, 5, "RESULT stop=hung\n", "wine: Unhandled page fault on read access\n"},
         true},
        {"avi-mux: a hung Stop alone is the graph's", Policy::AviMux, {1, 5, "RESULT stop=hung\n", ""}, false},
        {"avi-mux: a clean run", Policy::AviMux, {1, 0, kCleanGraphResult, ""}, false},
        {"avi-mux: no such device", Policy::AviMux, {1, 3, "", "classic_graph: no device\n"}, false},
        // ... and a clean Stop whose AVI has no readable header.
        {"avi-mux: the AVI read back has no stream",
         Policy::AviMux,
         {1, 0, kCleanGraphResult, "", kUnreadableAvi},
         true},
        {"avi-mux: ... five starts in all", Policy::AviMux, {5, 0, kCleanGraphResult, "", kUnreadableAvi}, false},
        {"avi-mux: the AVI read back whole", Policy::AviMux, {1, 0, kCleanGraphResult, "", kReadableAvi}, false},
        {"avi-mux: nothing read it back", Policy::AviMux, {1, 0, kCleanGraphResult, "", ""}, false},
        {"avi-mux: no file because the graph never ran",
         Policy::AviMux,
         {1, 3, "", "classic_graph: no device\n", "both.avi: No such file or directory\n"},
         false},
    };
    // EXPECT lets the loop run on after a mismatch, so one run names all the cases that fail.
    for (const Case& c : cases)
        EXPECT_EQ(relaunch::StartAgain(c.policy, c.end), c.again) << c.what;
}

} // namespace
