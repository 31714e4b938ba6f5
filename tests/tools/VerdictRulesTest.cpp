// The end-to-end verdicts on small frame logs and figures: each rule's pass,
// its threshold and the fault it exists to catch.
#include "tools/verdict/Records.h"
#include "tools/verdict/Rules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using verdict::Figures;
using verdict::FrameLog;
using verdict::FrameRecord;

// These are the numbers of the log's kind column, so they have to agree with what the rules take
// for a torn or a fallback frame.
constexpr int kPattern = 0, kTorn = 1, kFallback = 2;

// `count` pattern frames numbered from `first`, 40 ms apart from `startUs`,
// each with a digest named after its number.
FrameLog Frames(int count, uint64_t first = 1, int64_t startUs = 0, int kind = kPattern)
{
    FrameLog log;
    // Frames(20) therefore arrives from 0 to 760000 us, and a block that starts at 800000
    // continues it without a gap.
    for (int i = 0; i < count; ++i)
        log.push_back({startUs + i * 40000, kind, first + i, "d" + std::to_string(first + i)});
    return log;
}

// Appends without sorting or shifting times. Blocks that both start at 0 overlap in time, which
// suits the rules that go by the order of the log; cases for rules that take a moment pass a start
// time instead.
FrameLog Join(FrameLog a, const FrameLog& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(VerdictRecords, FrameLogColumnsAreFoundByName)
{
    std::string error;
    // The columns stand in a different order from the log further down, and the unknown column
    // extra has to be passed over.
    FrameLog log = verdict::ParseFrameLog({"digest,kind,number,arrival_us,extra", "00ff,2,7,1234,x"}, error);
    ASSERT_EQ(error, "");
    // ASSERT ends the test here if the row is missing, before log[0] is read.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].digest, "00ff");
    EXPECT_EQ(log[0].kind, 2);
    EXPECT_EQ(log[0].number, 7u);
    EXPECT_EQ(log[0].arrivalUs, 1234);

    // -1 is also what a log holds for a frame without a stamp, so a rule sees the missing column
    // and the unstamped frame alike.
    EXPECT_EQ(log[0].writtenUs, -1) << "no written_us column";
    EXPECT_EQ(log[0].systemUs, 0) << "no system_us column";
    log = verdict::ParseFrameLog(
        {"index,arrival_us,kind,number,written_us,system_us,digest", "0,100,0,1,90,5000,aa", "1,140,2,0,-1,5040,bb"},
        error);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].writtenUs, 90);
    EXPECT_EQ(log[0].systemUs, 5000);
    EXPECT_EQ(log[1].writtenUs, -1) << "a frame without a stamp";

    // Unlike written_us and system_us, digest is required, and the error names the column that is
    // missing.
    verdict::ParseFrameLog({"index,arrival_us,kind,number"}, error);
    EXPECT_EQ(error, "the log has no column digest");
    verdict::ParseFrameLog({}, error);
    EXPECT_NE(error, "");
}

TEST(VerdictRecords, FiguresAreReadByKey)
{
    // The RESULT line gives no figures. The second figures line has handles before threads and one
    // key more, so reading by position would mix the numbers up.
    auto figures = verdict::ParseFigures({"RESULT frames=1", "figures: t=10 s threads=3 handles=40 private_kb=900",
                                          "figures: t=65 s handles=41 threads=3 private_kb=950 working_set_kb=1"});
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0].atSeconds, 10);
    EXPECT_EQ(figures[0].handles, 40);
    EXPECT_EQ(figures[0].threads, 3);
    EXPECT_EQ(figures[1].privateKb, 950);
}

// The moment a process printed, as the cases read it from pattern_feed's
// "format switched" line: the last line with at_us= counts.
TEST(VerdictRecords, LastMomentIsTheLastAtUs)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        bool found;
        // Stays 0 where no moment is found.
        int64_t momentUs;
    };
    const Case cases[] = {
        {"one switch", {"feeding", "format switched to 2 at_us=123456789", "RESULT frames=9"}, true, 123456789},
        {"the last of several", {"x at_us=5", "y", "z at_us=70"}, true, 70},
        {"the last in a line", {"a at_us=1 b at_us=2"}, true, 2},
        {"none printed", {"feeding", "RESULT frames=9"}, false, 0},
        {"no output", {}, false, 0},
    };
    for (const Case& c : cases) {
        // Set to 0 so that the cases without an at_us= can check that no stray value was stored.
        int64_t moment = 0;
        EXPECT_EQ(verdict::LastMomentUs(c.lines, moment), c.found) << c.what;
        EXPECT_EQ(moment, c.momentUs) << c.what;
    }
}

// A figure of a result line, as velt_result reads it for the shell: the last
// RESULT line that has the key.
TEST(VerdictRecords, ResultFieldIsTheLastResultLinesKey)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        // Empty when no RESULT line has the key.
        std::string value;
    };
    // In the second case the last RESULT line has frames but not advanced, so the search falls
    // back to the line before it and gives 45, not 10.
    const Case cases[] = {
        {"one result line", {"running", "RESULT frames=150 advanced=149 torn=0"}, "149"},
        {"the last line that has the key", {"RESULT advanced=10", "RESULT advanced=45", "RESULT frames=3"}, "45"},
        {"a key ending in the name is another key", {"RESULT not_advanced=7"}, ""},
        {"only result lines count", {"advanced=9", "progress advanced=12"}, ""},
        {"no output", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict::ResultField(c.lines, "advanced"), c.value) << c.what;
}

// camgrab --list: the Velt cameras' channels, whatever else is listed.
TEST(VerdictRecords, ListedChannels)
{
    // A channel counts when its line starts with the camera name and a tab follows the number. The
    // line for 12 has no tab and the one for 2 is indented, so both drop out; 8 counts although
    // nothing follows its tab.
    const std::vector<std::string> listing = {"Pattern camera\t{5FAA34C0-652A-49B5-B3F2-A94D3E0435AB}",
                                              "Velt Virtual camera 3\t@device:sw:{...}",
                                              "Velt Virtual camera 1\t@device:sw:{...}",
                                              "Velt Virtual camera 12 is no channel",
                                              "  Velt Virtual camera 2\tindented: a format line, not a device",
                                              "Velt Virtual camera 8\t"};
    EXPECT_EQ(verdict::ListedChannels(listing), (std::set<int>{1, 3, 8}));
    EXPECT_TRUE(verdict::ListedChannels({"no devices"}).empty());
}

// A figure of a process against the least a case asks; a missing figure is 0.
TEST(Verdict, AtLeast)
{
    struct Case
    {
        std::string value;
        double least;
        bool pass;
    };
    // Values are compared as numbers with decimals: 24.99 is not rounded up to 25, and a value
    // equal to the least passes. An empty value counts as 0, which fails against 1 but passes
    // against 0.
    const Case cases[] = {
        {"40", 40, true}, {"39", 40, false}, {"25.19", 25, true}, {"24.99", 25, false},
        {"", 1, false},   {"", 0, true},     {"n/a", 1, false},   {"150", 150, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict::AtLeast("advanced", c.value, c.least).pass, c.pass) << c.value << " >= " << c.least;
    EXPECT_EQ(verdict::AtLeast("advanced", "39", 40).reason, "advanced=39, at least 40");
}

// One channel's module registered or not, the other channels as before.
TEST(Verdict, CamerasListed)
{
    const std::set<int> all = {1, 2, 3, 4, 5, 6, 7, 8}, twoOfThem = {1, 2};
    struct Case
    {
        const char* what;
        std::set<int> channels;
        bool listed;
        // The channels listed before. The rule adds channel 3 to this set, or takes it out when it
        // should not be listed, and passes if the result equals the channels found.
        std::set<int> like;
        bool pass;
    };
    // Comparing whole sets is what catches a side effect: {1, 3} contains the wanted channel 3 but
    // has lost 2, and {1, 2, 3, 4} has gained 4, so both fail.
    const Case cases[] = {
        {"registered beside the others", {1, 2, 3}, true, twoOfThem, true},
        {"registered where it was already", all, true, all, true},
        {"not listed after registering", {1, 2}, true, twoOfThem, false},
        {"unregistered, the others kept", {1, 2}, false, {1, 2, 3}, true},
        {"still listed after unregistering", {1, 2, 3}, false, {1, 2, 3}, false},
        {"another channel went too", {1, 3}, true, {1, 2, 3}, false},
        {"another channel came", {1, 2, 3, 4}, true, twoOfThem, false},
        {"all eight", all, true, all, true},
        {"seven of eight", {1, 2, 3, 4, 5, 6, 7}, true, all, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict::CamerasListed(c.channels, 3, c.listed, c.like).pass, c.pass) << c.what;
    EXPECT_EQ(verdict::CamerasListed({1, 2}, 3, true, {1, 2}).reason, "listed 1 2, expected 1 2 3");
}

// A copy of a log taken while its client ran marks the moment of the copy:
// its last frame's arrival, read from the copy's own columns.
TEST(VerdictRecords, LastArrivalOfACopy)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> lines;
        int64_t arrivalUs;
    };
    // In the half-written line the digest and two other fields are missing, yet its arrival of 160
    // counts, because the client had already received that frame. A copy with just the header
    // gives 0, the start of the log.
    const Case cases[] = {
        {"whole lines", {"index,arrival_us,kind,number,written_us,digest", "0,100,0,1,90,aa", "1,140,0,2,130,bb"}, 140},
        {"columns in another order", {"digest,number,kind,arrival_us", "aa,1,0,100", "bb,2,0,170"}, 170},
        {"the copy met a line half written", {"index,arrival_us,kind,number,digest", "0,100,0,1,aa", "1,160"}, 160},
        {"no frame yet", {"index,arrival_us,kind,number,written_us,digest"}, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const FrameLog copy = verdict::ParseFrameLog(c.lines, error);
        EXPECT_EQ(verdict::LastArrival(copy), c.arrivalUs) << c.what << " " << error;
    }
}

struct SameFramesCase
{
    const char* what;
    std::vector<FrameLog> logs;
    bool pass;
};

// GoogleTest finds this overload through the namespace of the argument, so it has to stay beside
// the struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SameFramesCase& c, std::ostream* os)
{
    *os << c.what;
}

class SameFrames : public ::testing::TestWithParam<SameFramesCase>
{};

// Replaces the digest at indexes 0, every, 2 * every and so on, leaving numbers and kinds alone.
// Of 20 frames, 4 changes five (a quarter) and 3 changes seven (35 percent). every must be above
// zero, or the loop does not end.
FrameLog WithDigests(FrameLog log, int every, const char* digest)
{
    for (size_t i = 0; i < log.size(); i += every)
        log[i].digest = digest;
    return log;
}

// The tolerance lies between those two shares. Frames(20, 12) is numbered 12 to 31 and shares just
// 12 to 20 with the first log, nine numbers, one short of the ten needed. Test names may hold
// letters and digits but no spaces, so they are built from the index.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameFrames,
    ::testing::Values(
        SameFramesCase{"two clients, same bytes", {Frames(20), Frames(20)}, true},
        SameFramesCase{"a quarter of the shared numbers torn", {Frames(20), WithDigests(Frames(20), 4, "x")}, true},
        SameFramesCase{"a third of them differ", {Frames(20), WithDigests(Frames(20), 3, "x")}, false},
        SameFramesCase{"different blocks", {Frames(20), WithDigests(Frames(20), 1, "other")}, false},
        SameFramesCase{"fewer than 10 numbers in common", {Frames(20), Frames(20, 12)}, false},
        SameFramesCase{"torn frames are not compared", {Frames(20), Frames(20, 1, 0, kTorn), Frames(20)}, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(SameFrames, Decides)
{
    // Adds the case's description to a failure, since the test's name has just its index.
    SCOPED_TRACE(GetParam().what);
    EXPECT_EQ(verdict::SameFrames(GetParam().logs).pass, GetParam().pass);
}

TEST(Verdict, AllKindAfter)
{
    // Pattern frames arrive from 0 to 360000 us and fallback pictures from 400000 to 840000.
    const FrameLog switched = Join(Frames(10, 1, 0), Frames(12, 0, 400000, kFallback));
    // A frame that arrives exactly at the moment counts: from 400000 all 12 pictures are taken in,
    // and from 360000 the last pattern frame is as well. From 520000 nine are left, one too few.
    EXPECT_TRUE(verdict::AllKindAfter(switched, 400000, kFallback).pass);
    EXPECT_FALSE(verdict::AllKindAfter(switched, 360000, kFallback).pass) << "a pattern frame after the moment";
    EXPECT_FALSE(verdict::AllKindAfter(switched, 520000, kFallback).pass) << "fewer than 10 frames after it";
    EXPECT_EQ(verdict::AllKindAfter(switched, 400000, kFallback).reason,
              "12 frames after the moment, 0 of another kind");
}

TEST(Verdict, EndsOnOneFrame)
{
    // Frames 0 to 9 keep their own digests and the last 20 share one, so a window of 20 passes and
    // one of 21 reaches back to a differing frame.
    FrameLog held = Frames(30);
    for (size_t i = 10; i < held.size(); ++i)
        held[i].digest = "last";
    EXPECT_TRUE(verdict::EndsOnOneFrame(held, 20).pass);
    EXPECT_FALSE(verdict::EndsOnOneFrame(held, 21).pass);
    EXPECT_TRUE(verdict::EndsOnOneFrame(Frames(1), 50).pass) << "a short log is taken whole";
    EXPECT_FALSE(verdict::EndsOnOneFrame({}, 50).pass) << "no frame at all";
}

// A writer killed while clients read ends them on its last frame, or on the
// fallback picture when it died inside a frame; never on a torn frame.
TEST(Verdict, EndsOnLastFrameOrFallback)
{
    struct Case
    {
        const char* what;
        FrameLog log;
        bool pass;
    };
    // Gives the frames one digest but leaves their numbers counting up, so being held is a matter
    // of the picture and not of the number.
    auto held = [](int count) {
        FrameLog log = Frames(count);
        for (FrameRecord& frame : log)
            frame.digest = "last";
        return log;
    };
    // The rule looks at the last 25 frames. In the second case that is five held frames and then
    // 20 fallback pictures, which is allowed; the same two kinds in the opposite order are not. A
    // single torn frame at the very end is enough to fail.
    const Case cases[] = {
        {"held on the last frame", Join(Frames(20), held(30)), true},
        {"the fallback picture after the last frame", Join(held(10), Frames(20, 0, 0, kFallback)), true},
        {"only fallback pictures at the end", Join(Frames(40), Frames(30, 0, 0, kFallback)), true},
        {"still advancing", Frames(30), false},
        {"a torn frame at the end", Join(held(29), Frames(1, 0, 0, kTorn)), false},
        {"a writer frame after a fallback picture", Join(Frames(10, 0, 0, kFallback), held(5)), false},
        {"nothing at all", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdict::EndsOnLastFrameOrFallback(c.log, 25).pass, c.pass) << c.what;
}

TEST(Verdict, AdvancesAfter)
{
    // Twenty advances are needed, and the first frame has nothing to advance from, so 21 frames
    // are the fewest that pass.
    EXPECT_TRUE(verdict::AdvancesAfter(Frames(21), 0).pass);
    EXPECT_FALSE(verdict::AdvancesAfter(Frames(20), 0).pass) << "20 frames advance 19 times";
    // The moment is 1200000 us, which leaves the last ten of the 40 frames.
    EXPECT_FALSE(verdict::AdvancesAfter(Frames(40), 40 * 40000 - 10 * 40000).pass)
        << "only the frames from the moment on count";
    // New frames keep arriving here but repeat one number, as when a client is served the same
    // picture over and over; arrivals alone are no advance.
    FrameLog stuck = Frames(40);
    for (FrameRecord& frame : stuck)
        frame.number = 5;
    EXPECT_FALSE(verdict::AdvancesAfter(stuck, 0).pass);
    EXPECT_FALSE(verdict::AdvancesAfter(Frames(40, 1, 0, kTorn), 0).pass) << "torn frames do not count";
}

// The kill of one client, judged from a copy of another's log taken at the
// kill: only frames after the copy's last one count.
TEST(Verdict, AdvancesAfterACopy)
{
    const FrameLog whole = Frames(60);
    // Ends at 1160000 us with 30 frames still to come in the whole log, enough for 20 advances;
    // the late copy leaves 15.
    const FrameLog copyEarly(whole.begin(), whole.begin() + 30);
    const FrameLog copyLate(whole.begin(), whole.begin() + 45);
    EXPECT_TRUE(verdict::AdvancesAfter(whole, verdict::LastArrival(copyEarly)).pass);
    EXPECT_FALSE(verdict::AdvancesAfter(whole, verdict::LastArrival(copyLate)).pass) << "15 frames after the copy";
    // The last arrival of an empty log is 0, so the whole log counts.
    EXPECT_TRUE(verdict::AdvancesAfter(whole, verdict::LastArrival({})).pass) << "an empty copy: from the start";
}

TEST(Verdict, FallbackOnlyAtStart)
{
    // Start means the order of the log, not the time: both blocks begin at 0 us, yet the three
    // pictures count as coming first. A log of nothing but fallback pictures passes too, as no
    // other frame precedes them.
    EXPECT_TRUE(verdict::FallbackOnlyAtStart(Join(Frames(3, 0, 0, kFallback), Frames(20))).pass);
    EXPECT_TRUE(verdict::FallbackOnlyAtStart(Frames(3, 0, 0, kFallback)).pass);
    const FrameLog late = Join(Join(Frames(3, 0, 0, kFallback), Frames(20)), Frames(2, 0, 0, kFallback));
    EXPECT_FALSE(verdict::FallbackOnlyAtStart(late).pass);
    EXPECT_EQ(verdict::FallbackOnlyAtStart(late).reason, "2 fallback picture(s) after the first other frame");
}

TEST(VerdictRecords, SlowWritesAreReadFromTheWritersLines)
{
    // The second and third literals join into one line, so the writer printed three lines here and
    // one is a complete write, 700 ms long.
    const auto writes = verdict::ParseSlowWrites({"feeding 1 block(s)",
                                                  "slow write block=Global\\SharedVideo sequence=9 from_us=1000 "
                                                  "to_us=701000 ms=700.0 end=published longest_ms=700.0",
                                                  "slow write block=x sequence=11"});
    ASSERT_EQ(writes.size(), 1u) << "a line without its moments is no write";
    EXPECT_EQ(writes[0].fromUs, 1000);
    EXPECT_EQ(writes[0].toUs, 701000);
}

struct StallCase
{
    const char* what;
    // The two moments of a write in microseconds, its start and then its end.
    std::vector<verdict::SlowWrite> writes;
    bool pass;
};

void PrintTo(const StallCase& c, std::ostream* os)
{
    *os << c.what;
}

class FallbackInStalls : public ::testing::TestWithParam<StallCase>
{};

// A client's log: 3 fallback pictures at the start, 20 frames (0 to 760 ms),
// 2 fallback pictures at 800 and 840 ms, 5 frames more. The budget is 500 ms,
// a picture may come 100 ms after the write's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FallbackInStalls,
    ::testing::Values(StallCase{"no slow write: the mid-run pictures are a fault", {}, false},
                      StallCase{"a write unfinished from 300 to 820 ms covers both", {{300000, 820000}}, true},
                      StallCase{"...and one that ended 100 ms before the last", {{240000, 740000}}, true},
                      StallCase{"a write under the budget covers none", {{350000, 840000}}, false},
                      StallCase{"a long write that ended before them covers none", {{0, 600000}}, false},
                      StallCase{"a long write that began after the first covers one only", {{820000, 1400000}}, false},
                      StallCase{"two long writes, one for each", {{200000, 700000}, {840000, 1400000}}, true},
                      StallCase{"a write that ends before it began covers none", {{1400000, 300000}}, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(FallbackInStalls, Decides)
{
    SCOPED_TRACE(GetParam().what);
    // The fallback pictures that matter arrive at 800000 and 840000 us; the three at the start
    // need no slow write to excuse them.
    const FrameLog log = Join(Join(Join(Frames(3, 0, 0, kFallback), Frames(20)), Frames(2, 0, 800000, kFallback)),
                              Frames(5, 21, 880000));
    // The budget comes first and the grace after a write's end second, both in microseconds. Both
    // limits are inclusive: a write from 240 to 740 ms lasts exactly 500 and covers up to 840, the
    // second picture. One from 350 to 840 ms lasts 490 and covers nothing, and one that ends at
    // 600 reaches just 700.
    const verdict::Verdict verdict = verdict::FallbackOnlyAtStartOrInStalls(log, GetParam().writes, 500000, 100000);
    EXPECT_EQ(verdict.pass, GetParam().pass) << verdict.reason;
}

TEST(Verdict, FallbackInStallsSaysWhatItCounted)
{
    const FrameLog log = Join(Frames(20), Frames(2, 0, 800000, kFallback));
    // The second write lasts 120 ms, under the budget, so one write is counted. The first lasts
    // 520 ms and with its grace reaches 920, past both pictures.
    EXPECT_EQ(verdict::FallbackOnlyAtStartOrInStalls(log, {{300000, 820000}, {0, 120000}}, 500000, 100000).reason,
              "2 fallback picture(s) after the first other frame, 2 of them during the writer's 1 write(s) of at "
              "least 500 ms (its slowest seen: 520 ms)");
    EXPECT_TRUE(verdict::FallbackOnlyAtStartOrInStalls(Frames(20), {}, 500000, 100000).pass)
        << "no fallback picture needs no slow write";
}

struct GrowthCase
{
    const char* what;
    // Filled as seconds, handles, threads and private KB.
    std::vector<Figures> figures;
    bool pass;
};

void PrintTo(const GrowthCase& c, std::ostream* os)
{
    *os << c.what;
}

class NoGrowth : public ::testing::TestWithParam<GrowthCase>
{};

// The first figures from 10 s on are the baseline. In the steady case handles go from 50 to 52 and
// memory from 900 to 1924 KB, exactly 1 MiB, and both are still allowed; 53 handles, 1925 KB or a
// sixth thread are not. The run must also reach 60 s, since a process that ended at 59 has not
// shown enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoGrowth,
    ::testing::Values(
        GrowthCase{"steady", {{0, 10, 2, 100}, {10, 50, 5, 900}, {65, 52, 5, 1924}}, true},
        GrowthCase{"three handles more", {{10, 50, 5, 900}, {65, 53, 5, 900}}, false},
        GrowthCase{"one thread more", {{10, 50, 5, 900}, {65, 50, 6, 900}}, false},
        GrowthCase{"more than 1 MiB more", {{10, 50, 5, 900}, {65, 50, 5, 1925}}, false},
        GrowthCase{"growth before 10 s does not count", {{0, 5, 1, 10}, {10, 50, 5, 900}, {60, 50, 5, 900}}, true},
        GrowthCase{"ended before 60 s", {{10, 50, 5, 900}, {59, 50, 5, 900}}, false},
        GrowthCase{"no figures from 10 s on", {{0, 50, 5, 900}}, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_P(NoGrowth, Decides)
{
    SCOPED_TRACE(GetParam().what);
    EXPECT_EQ(verdict::NoGrowth(GetParam().figures).pass, GetParam().pass);
}

} // namespace
