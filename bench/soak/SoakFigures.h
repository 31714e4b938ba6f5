// The endurance run's figures (bench/soak/run): the minute figures of every
// process and their growth, the clients' totals, the writers' events, and
// the fallback pictures a client showed outside its channel's stops. The
// script runs the processes; these rules compute, so that they are tested as
// tables (tests/bench).
#pragma once

#include "tools/verdict/Records.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace soakfigures {

extern const char kFiguresHeader[];
extern const char kGrowthHeader[];
extern const char kFallbackHeader[];

// The "figures: t=... s handles=... threads=... private_kb=...
// working_set_kb=..." lines of one process as rows of soak-figures.csv.
std::vector<std::string> FigureRows(const std::string& process, const std::vector<std::string>& lines);

// soak-summary.csv's lines, header first, from soak-figures.csv's (header
// first): per process in the order first seen, its last figures against its
// first once start-up is over (a client's from 60 s on, a writer's from 10 s).
std::vector<std::string> Growth(const std::vector<std::string>& figureLines);

// The fields of a program's last "RESULT key=value ..." line that has them.
using Fields = std::map<std::string, std::string>;
Fields ResultFields(const std::vector<std::string>& lines);

// The clients' results summed: every client whose output has a frame count.
struct Totals
{
    int results = 0;
    long long frames = 0, torn = 0, fallback = 0, other = 0;
};
void AddResult(Totals& totals, const Fields& result);

// One line of events.log: "SECONDS WHAT [CHANNEL LIFE [FORMAT]]", the
// seconds on the system clock (whole, or with a fraction).
struct Event
{
    double seconds = 0;
    std::string what; // begin, start, stop, kill, client-kill, end
    int channel = 0;
    int life = 0;
    std::string format; // a start's, "RGB24-640x480"
};
std::vector<Event> ParseEvents(const std::vector<std::string>& lines);

// The run's length in minutes as its "begin" event gives it; 0 without one.
int Minutes(const std::vector<Event>& events);

// Writer starts, stops (kills among them) and client kills.
struct EventCounts
{
    int starts = 0, stops = 0, kills = 0, clientKills = 0;
};
EventCounts CountEvents(const std::vector<Event>& events);

// The share of channel time counted as owed the fallback picture, in percent
// ("%.1f", "?" without begin and end), as the run has always computed it:
// from a stop to the next start, and a whole life in a format other than
// RGB24-640x480. A stop without a start since the one before (a writer that
// never fed) begins the stopped time again, so such a life's time is not
// counted.
std::string OwedShare(const std::vector<Event>& events, int channels);

// One checking client's frame log and what it connected with.
struct ClientLog
{
    std::string name; // "client-3-check", "churn-3-7"
    int channel = 0;
    bool longLived = false;
    std::string format; // "RGB24-640x480"; empty when the client gave no result
    std::vector<verdict::FrameRecord> frames;
};

// A client's fallback pictures by where they fall. Owed: `stopped` (from a
// stop or kill of its channel's writer, or from the moment that writer's
// last frame reached a client when that came first, to the moment the next
// writer's first frame reached a client plus the grace; `beforeStopLogged`
// of them before the stop or kill was logged) and `otherFormat` (a writer
// feeding another format than the one the client connected with). The rest
// are outside the stops: `atStart` before the client's first picture,
// `lateAfterRestart` after the grace but before the client's first picture
// of the new writer, `whileWriting` with the writer still stamping frames
// after it.
struct Fallback
{
    long long frames = 0, fallback = 0;
    long long stopped = 0, beforeStopLogged = 0, otherFormat = 0;
    long long atStart = 0, lateAfterRestart = 0, whileWriting = 0;
    int64_t latestLateUs = 0;        // the latest late one after its writer's first frame reached a client
    int64_t firstWhileWritingUs = 0; // system time of the first while-writing one (evidence)
    bool placed = false;             // false: the log has no system clock column

    long long Outside() const { return atStart + lateAfterRestart + whileWriting; }
};

// Every client's fallback pictures, in the order of `logs`, and the delays
// around the channels' restarts and stops that decided the windows: a new
// writer's first frame reaching a client after the pattern camera stamped it,
// its "feeding" logged after that, and a stop or kill logged after the
// writer's last frame reached a client (while the long-lived clients ran).
struct FallbackReport
{
    std::vector<Fallback> clients;
    std::vector<int64_t> publishDelaysUs, feedingLagsUs, stopLagsUs;
};

// One interval of the camera at its default 25 frames a second: a client
// shows a writer's first frame at its next tick after another client did.
constexpr int64_t kGraceUs = 40000;

// The stops and the writers' formats come from the events; when the
// writers' frames reached the clients from the pattern frames any client of
// the channel got, each log set on the system clock by its own offset.
FallbackReport CountFallback(const std::vector<Event>& events, const std::vector<ClientLog>& logs,
                             int64_t graceUs = kGraceUs);

// soak-fallback.csv's row of one client (without the line end).
std::string FallbackRow(const ClientLog& log, const Fallback& fallback);

// The summary's lines on the fallback pictures outside the stops, per kind
// of client (long-lived, coming and going), and the delays behind the
// windows; one line saying so when no client kept a frame log.
std::vector<std::string> FallbackLines(const std::vector<ClientLog>& logs, const FallbackReport& report);

} // namespace soakfigures
