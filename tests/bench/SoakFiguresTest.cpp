// The endurance run's figures as tables: the minute figures and their
// growth, the owed share and totals as the run has always printed them, and
// where each fallback picture a checking client showed falls against its
// channel's stops.
#include "bench/soak/SoakFigures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using soakfigures::ClientLog;
using soakfigures::Event;

// The two values of a frame record's kind that these cases use. Client() gives a written stamp to
// kPattern frames only.
constexpr int kPattern = 0, kFallback = 2;

TEST(SoakFigures, FigureRows)
{
    struct Case
    {
        const char* what;
        const char* line;
        std::vector<std::string> rows;
    };
    // The five counts are accepted only in this order and only when all are there; anything else
    // gives no row rather than a partial one. Text after the last count is ignored.
    const Case cases[] = {
        {"a whole line",
         "figures: t=83 s handles=63 threads=3 private_kb=17116 working_set_kb=35264",
         {"client-1-check,83,63,3,17116,35264"}},
        {"words after the last count",
         "figures: t=10 s handles=53 threads=3 private_kb=10416 working_set_kb=28732 x=1",
         {"client-1-check,10,53,3,10416,28732"}},
        {"a line without the working set", "figures: t=10 s handles=53 threads=3 private_kb=10416", {}},
        {"the counts in another order", "figures: t=10 s threads=3 handles=53 private_kb=1 working_set_kb=2", {}},
        {"another line", "feeding 1 block(s)", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(soakfigures::FigureRows("client-1-check", {c.line}), c.rows) << c.what;
}

TEST(SoakFigures, Growth)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> rows; // soak-figures.csv without its header
        // Name, first and last second, then the first value and the change for handles, threads
        // and private memory; the working set is left out.
        std::vector<std::string> growth;
    };
    // Samples taken during start-up are dropped before the first value is chosen: below 60 s for
    // clients, while writers count from 10 s. So client-2-check starts from its sample at 75 s,
    // not 0 s, and grows by 14520 - 13804 = 716 KB. The limit itself counts: a lone sample at 60 s
    // makes a row with no growth. Shrinking shows as a negative change.
    const Case cases[] = {
        {"a client from its first figures at 60 s on, to its last",
         {"client-2-check,0,69,3,13000,1", "client-2-check,75,69,3,13804,1", "client-2-check,1740,70,3,14520,1"},
         {"client-2-check,75,1740,69,1,3,0,13804,716"}},
        {"a writer from 10 s on",
         {"writer-1-1,10,53,3,10416,1", "writer-1-1,40,53,3,10420,1"},
         {"writer-1-1,10,40,53,0,3,0,10416,4"}},
        {"a process that never got past start-up is not listed; the order is the order first seen",
         {"client-1-mf,30,38,3,15000,1", "writer-2-1,10,53,4,100,1", "client-1-check,60,63,3,17116,1",
          "writer-2-1,20,52,3,90,1"},
         {"writer-2-1,10,20,53,-1,4,-1,100,-10", "client-1-check,60,60,63,0,3,0,17116,0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> csv{soakfigures::kFiguresHeader};
        csv.insert(csv.end(), c.rows.begin(), c.rows.end());
        std::vector<std::string> expected{soakfigures::kGrowthHeader};
        expected.insert(expected.end(), c.growth.begin(), c.growth.end());
        EXPECT_EQ(soakfigures::Growth(csv), expected) << c.what;
    }
}

TEST(SoakFigures, EventsAndTotals)
{
    // Seven lines but six events, as the empty one is passed over. The killed writer has both a
    // kill and a stop line, so it counts once in each figure.
    const std::vector<Event> events = soakfigures::ParseEvents(
        {"1797489327 begin 30", "1797489328.250000 start 1 1 RGB24-640x480", "1797489425 kill 1 2",
         "1797489425 stop 1 2", "1797489457 client-kill 7 2", "", "1797491494 end"});
    ASSERT_EQ(events.size(), 6u);
    EXPECT_DOUBLE_EQ(events[1].seconds, 1797489328.25) << "moments with a fraction";
    EXPECT_EQ(events[1].format, "RGB24-640x480");
    // From begin to end the log spans 2167 s, over 36 minutes, so 30 can only come from the begin
    // line's own number.
    EXPECT_EQ(soakfigures::Minutes(events), 30) << "the length from the begin event, not the command line";
    const soakfigures::EventCounts counts = soakfigures::CountEvents(events);
    EXPECT_EQ(counts.starts, 1);
    EXPECT_EQ(counts.stops, 1);
    EXPECT_EQ(counts.kills, 1) << "a client kill is not a writer's";
    EXPECT_EQ(counts.clientKills, 1);

    soakfigures::Totals totals;
    soakfigures::AddResult(totals, soakfigures::ResultFields({"RESULT frames=100 torn=0 fallback=7 other=2"}));
    // These lines hold no RESULT, so the field map is empty, and AddResult must leave every total,
    // the number of results included, as it was.
    soakfigures::AddResult(totals, soakfigures::ResultFields({"running", "figures: t=0 s handles=1"}));
    soakfigures::AddResult(totals, soakfigures::ResultFields({"RESULT frames=50 torn=1 fallback=0 other=0"}));
    EXPECT_EQ(totals.results, 2) << "a client killed before its result is not counted";
    EXPECT_EQ(totals.frames, 150);
    EXPECT_EQ(totals.torn, 1);
    EXPECT_EQ(totals.fallback, 7);
    EXPECT_EQ(totals.other, 2);
}

TEST(SoakFigures, OwedShare)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> events;
        int channels;
        std::string share;
    };
    // The share is owed seconds over the run's length times the channels, in percent. The first
    // case has 10 s of 100 s. The second has no gap between writers, but the RGB32 writer's 20 s
    // count in full, over 2 x 100 s. In the third, writer 2 has a stop without a start, so the
    // stopped time runs from 50 to 60 and not from 10. Without an end event the length is unknown
    // and the share is "?".
    const Case cases[] = {
        {"from a stop to the next start",
         {"0 begin 1", "0 start 1 1 RGB24-640x480", "40 stop 1 1", "50 start 1 2 RGB24-640x480", "100 end"},
         1,
         "10.0"},
        {"a whole life in the other format, over all channels' time",
         {"0 begin 1", "0 start 1 1 RGB24-640x480", "40 stop 1 1", "40 start 1 2 RGB32-640x480", "60 stop 1 2",
          "60 start 1 3 RGB24-640x480", "100 end"},
         2,
         "10.0"},
        {"a writer that never fed begins the stopped time again",
         {"0 begin 1", "0 start 1 1 RGB24-640x480", "10 stop 1 1", "50 stop 1 2", "60 start 1 3 RGB24-640x480",
          "100 end"},
         1,
         "10.0"},
        {"no end: no share", {"0 begin 1", "0 start 1 1 RGB24-640x480"}, 1, "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(soakfigures::OwedShare(soakfigures::ParseEvents(c.events), c.channels), c.share) << c.what;
}

// Moments of the cases in milliseconds from this second on the system
// clock. Each client's performance counter has a base of its own; the
// pattern stamps are on that counter.
constexpr long long kBaseSeconds = 1800000000;

struct Frame
{
    // When the picture reached the client, in milliseconds after kBaseSeconds.
    int atMs;
    int kind;
    int writtenMs = 0; // pattern frames: when the writer wrote it
};

// The counter base shifts the arrival and written stamps but not the system time, so logs with
// different bases can be compared only through the system clock. Frames that are not pattern
// frames get -1 as their written stamp. The name follows longLived, and the channel is 1 and the
// format RGB24-640x480 for every log made here.
ClientLog Client(const std::vector<Frame>& frames, int64_t counterBaseUs = 0, bool longLived = true)
{
    ClientLog log{longLived ? "client-1-check" : "churn-1-1", 1, longLived, "RGB24-640x480", {}};
    for (const Frame& f : frames) {
        verdict::FrameRecord record;
        record.arrivalUs = counterBaseUs + f.atMs * int64_t{1000};
        record.systemUs = kBaseSeconds * 1000000 + f.atMs * int64_t{1000};
        record.kind = f.kind;
        record.writtenUs = f.kind == kPattern ? counterBaseUs + f.writtenMs * int64_t{1000} : -1;
        log.frames.push_back(record);
    }
    return log;
}

// "MS WHAT ..." lines as events.log has them.
std::vector<Event> Events(const std::vector<std::string>& lines)
{
    // Adding 1000 and dropping the first digit keeps the leading zeros of the fraction: 40 ms
    // becomes "1040", then "040", and so 1800000000.040. The rest of the line is appended from its
    // space on, so the words stay as written.
    std::vector<std::string> log;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        const int ms = std::stoi(line.substr(0, space));
        log.push_back(std::to_string(kBaseSeconds + ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1) +
                      line.substr(space));
    }
    return soakfigures::ParseEvents(log);
}

TEST(SoakFigures, FallbackAgainstTheStops)
{
    // One channel: a writer from 0 (its first frame at a client at 40, its
    // "feeding" logged at 300) to its stop at 1000 (its last frame at a
    // client at 880); the next one's first frame at a client at 2100, its
    // "feeding" at 2400, killed at 4000; then a writer in another format
    // from 5000. A client that lived through it all shows when the writers'
    // frames reached the clients.
    const std::vector<Event> events =
        Events({"0 begin 1", "300 start 1 1 RGB24-640x480", "1000 stop 1 1", "2400 start 1 2 RGB24-640x480",
                "4000 kill 1 2", "4000 stop 1 2", "5000 start 1 3 RGB32-640x480"});
    // The counter base of 7 s differs from the 0 of the logs under test, so a count that compared
    // the two clients' raw counters would go wrong. Its arrivals at 40 and 2100 mark the writers'
    // first frames, and those at 880 and 3900 their last.
    const ClientLog witness = Client(
        {{40, kPattern, 0}, {80, kPattern, 40}, {880, kPattern, 840}, {2100, kPattern, 2000}, {3900, kPattern, 3880}},
        7000000);
    struct Case
    {
        const char* what;
        std::vector<Frame> frames;
        std::string row;
    };
    // After the name and format the row has the frames, the fallback pictures, those in the stops,
    // how many of these came before the stop was logged, then those owed to another format, at the
    // client's start, late, and while the writer wrote. The latest delay in milliseconds and a
    // moment end it. The pictures at 2140 and 2160 lie 40 and 60 ms after the writer's first frame
    // at 2100, one within the grace and one beyond it. The last case has two unowed pictures, at
    // 120 and 3000, but gives the moment of the first only, in microseconds of the system clock.
    const Case cases[] = {
        {"from the stop to the next writer's first frame at a client, and within the grace after it",
         {{880, kPattern, 840}, {1001, kFallback}, {1900, kFallback}, {2140, kFallback}, {2150, kPattern, 2000}},
         "client-1-check,RGB24-640x480,5,3,3,0,0,0,0,0,0.0,"},
        {"after the writer's last frame reached a client, before its stop was logged: in the stop",
         {{880, kPattern, 840}, {950, kFallback}},
         "client-1-check,RGB24-640x480,2,1,1,1,0,0,0,0,0.0,"},
        {"around a kill, then a writer in a format the client did not connect with",
         {{3900, kPattern, 3880}, {3950, kFallback}, {4001, kFallback}, {6000, kFallback}},
         "client-1-check,RGB24-640x480,4,3,2,1,1,0,0,0,0.0,"},
        {"before the client's first picture",
         {{500, kFallback}, {880, kPattern, 840}},
         "client-1-check,RGB24-640x480,2,1,0,0,0,1,0,0,0.0,"},
        {"after the grace, before the client's first picture of the new writer: late by 60 ms",
         {{880, kPattern, 840}, {2160, kFallback}, {2200, kPattern, 2000}},
         "client-1-check,RGB24-640x480,3,1,0,0,0,0,1,0,60.0,"},
        {"with the writer stamping frames after it, one before its \"feeding\": the fault this count exists for",
         {{40, kPattern, 0},
          {80, kPattern, 40},
          {120, kFallback},
          {880, kPattern, 840},
          {2200, kPattern, 2000},
          {3000, kFallback},
          {3900, kPattern, 3880}},
         "client-1-check,RGB24-640x480,7,2,0,0,0,0,0,2,0.0,1800000000120000"},
    };
    for (const Case& c : cases) {
        const ClientLog log = Client(c.frames);
        // The witness goes in with each log, since the log under test often lacks the frames that
        // show when a writer began or ended. It has no fallback pictures itself, so its own count
        // must stay 0.
        const soakfigures::FallbackReport report = soakfigures::CountFallback(events, {witness, log});
        ASSERT_EQ(report.clients.size(), 2u);
        EXPECT_EQ(report.clients[0].fallback, 0);
        EXPECT_EQ(soakfigures::FallbackRow(log, report.clients[1]), c.row) << c.what;
    }
    // The delays behind the windows: the restarts seen (the third writer's
    // frames reached no client) and the stop whose last frame reached one.
    const soakfigures::FallbackReport report = soakfigures::CountFallback(events, {witness});
    EXPECT_EQ(report.publishDelaysUs, (std::vector<int64_t>{40000, 100000}))
        << "first frame at a client after its stamp";
    EXPECT_EQ(report.feedingLagsUs, (std::vector<int64_t>{260000, 300000})) << "\"feeding\" after that";
    EXPECT_EQ(report.stopLagsUs, (std::vector<int64_t>{120000, 100000})) << "stop and kill after the last frame";
}

TEST(SoakFigures, FallbackLines)
{
    // With no logs at all there is one plain line instead of a table of zeros.
    EXPECT_EQ(soakfigures::FallbackLines({}, {}),
              std::vector<std::string>{"fallback pictures outside the stops: no frame logs in this run"});

    ClientLog unplaced{"churn-1-1", 1, false, "RGB24-640x480", {}};
    unplaced.frames.push_back({100, kFallback, 1, "d"}); // a log of before the system clock column
    // The first log's fallback at 50 lies between two pattern frames, so it counts as shown while
    // the writer wrote. The second's at 45 precedes its first pattern frame at 50, so it belongs
    // to the client's start. The third adds to neither group and appears only in the last line.
    const std::vector<ClientLog> logs = {Client({{0, kPattern, 0}, {50, kFallback}, {80, kPattern, 60}}),
                                         Client({{45, kFallback}, {50, kPattern, 45}}, 0, false), unplaced};
    const auto report = soakfigures::CountFallback(Events({"0 begin 1", "0 start 1 1 RGB24-640x480"}), logs);
    const std::vector<std::string> lines = soakfigures::FallbackLines(logs, report);
    // The lines are indexed below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("long-lived checking clients 1 of 1 fallback (1 clients, 3 frames); "
                            "coming and going 1 of 1 fallback (1 clients, 2 frames)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("owed: in the stops 0 (0 of them before the stop was logged), writer in another format "
                            "0; outside: at a client's start 1, late after a restart 0 (latest 0 ms after the "
                            "writer's first frame reached a client), while the writer wrote 1"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("restarts 1: "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "  1 frame logs without the system clock left out");
}

} // namespace
