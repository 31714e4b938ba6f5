/*
 * Turns lines, events and frame records already in memory into CSV rows and summary text; no file
 * is read or written here. The main path is CountFallback: it pools the frames of a channel's
 * clients on one clock, has BuildTimeline cut the channel's time into stops and writer lives, then
 * has Classify put each fallback frame under one cause. FallbackRow and FallbackLines print that
 * report, and FallbackLines matches its entries to the logs by index, so both must keep the same
 * order. FigureRows feeds Growth in the same way, through rows whose columns are found by
 * position.
 */
#include "bench/soak/SoakFigures.h"

#include "bench/e2e/E2eFigures.h"
#include "shared/TextLines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace soakfigures {

// Growth reads these columns by position, so a new or moved column has to change here, in
// FigureRows and in Growth together.
const char kFiguresHeader[] = "process,t_s,handles,threads,private_kb,working_set_kb";
const char kGrowthHeader[] = "process,first_t_s,last_t_s,handles_first,handles_growth,threads_first,threads_growth,"
                             "private_kb_first,private_kb_growth";
// The order matches the format string in FallbackRow, including its short form for a log without a
// system clock.
const char kFallbackHeader[] = "client,format,frames,fallback,stopped,before_stop_logged,other_format,at_start,"
                               "late_after_restart,while_writing,latest_late_ms,first_while_writing_us";

namespace {

constexpr int kPattern = 0, kFallbackKind = 2; // camgrab's FrameKind
// Bounds for a time that is open at one end. They are meant for comparing: adding to kNever or
// subtracting from kAlways would overflow, so code that does arithmetic first puts a real time in
// their place.
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();
constexpr int64_t kAlways = std::numeric_limits<int64_t>::min();

// Text without leading digits, the empty string included, gives 0, so a missing column counts as
// zero.
long long Integer(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Reads `literal` at `at`, then the digits after it (possibly none).
bool LiteralThenDigits(const std::string& line, size_t& at, const char* literal, std::string& digits)
{
    // `at` moves only on a match and never beyond the end of the line, which keeps the position
    // given to compare valid for the next call in a chain.
    const std::string text = literal;
    if (line.compare(at, text.size(), text) != 0)
        return false;
    at += text.size();
    const size_t begin = at;
    // isdigit is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])))
        ++at;
    digits = line.substr(begin, at - begin);
    return true;
}

int64_t Microseconds(double seconds)
{
    // Rounds instead of truncating, because a decimal fraction is seldom exact in a double and
    // could otherwise come out one microsecond short.
    return std::llround(seconds * 1e6);
}

// What the rules need of one channel: its stops and its writers' lives on
// the system clock, and the frames its writers wrote: each by the pattern
// camera's stamp and the moment it first reached a client (the writer
// published it before then; a new graph's first frame reaches the block
// well after its stamp).
struct Written
{
    // Both are system clock times: CountFallback shifts the stamp by the client's clock offset
    // before storing it, so the two can be subtracted.
    int64_t stamp = 0, reached = 0;
};

struct Window
{
    // The defaults describe a channel before its first writer: stopped since forever, with no end
    // yet. As `logged` is then the lowest time, no picture in that window counts as coming before
    // a logged stop.
    int64_t open = kAlways, logged = kAlways, close = kNever; // logged: the stop or kill event
};

struct Life
{
    // A life starts at the restart itself, not after the grace, so it overlaps the end of the stop
    // before it. Classify looks at the stops first, which settles that overlap.
    int64_t from = 0, to = kNever; // its first frame reaching a client, to the next stop or kill
    std::string format;
};

struct Channel
{
    std::vector<Written> written; // by stamp
    // Kept apart so that WroteBetween and LastReached can search it in halves; it has to be filled
    // after `written` is sorted.
    std::vector<int64_t> stamps;  // the same, the stamps alone
    std::vector<Window> stops;
    std::vector<Life> lives;
};

// A client's system clock minus its performance counter: the median over its
// frames, so one line written late does not move it.
bool ClockOffset(const std::vector<verdict::FrameRecord>& frames, int64_t& offset)
{
    // A system time of 0 means the frame has no reading. With none at all there is no offset, and
    // the caller leaves the log unplaced.
    std::vector<int64_t> offsets;
    for (const verdict::FrameRecord& frame : frames)
        if (frame.systemUs != 0)
            offsets.push_back(frame.systemUs - frame.arrivalUs);
    if (offsets.empty())
        return false;
    // nth_element puts only the middle value in place, which is all that is needed. With an even
    // count it is the upper of the two middle ones: index 2 of 4.
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    offset = offsets[offsets.size() / 2];
    return true;
}

// Takes its own copy because nth_element reorders the values; the report's lists stay as they
// were.
int64_t Median(std::vector<int64_t> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

int64_t Largest(const std::vector<int64_t>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Whether the writer stamped a frame after `after` and before `before`.
bool WroteBetween(const std::vector<int64_t>& stamps, int64_t after, int64_t before)
{
    // upper_bound skips stamps equal to `after`, so both ends are exclusive.
    const auto found = std::upper_bound(stamps.begin(), stamps.end(), after);
    return found != stamps.end() && *found < before;
}

// The frames stamped after `after` and before `before`: the earliest moment
// one reached a client and the earliest stamp; false when there is none.
bool FirstReached(const Channel& channel, int64_t after, int64_t before, Written& first)
{
    bool any = false;
    for (const Written& w : channel.written) {
        if (w.stamp <= after || w.stamp >= before)
            continue;
        // The two minima are taken separately and may come from different frames. With stamps 100
        // and 140 that reached clients at 190 and 180, the result is stamp 100 and reached 180.
        if (!any || w.reached < first.reached)
            first.reached = w.reached;
        if (!any || w.stamp < first.stamp)
            first.stamp = w.stamp;
        any = true;
    }
    return any;
}

// When the last frame stamped before `before` first reached a client (the
// same frame in several logs differs in its stamp by a microsecond or so).
bool LastReached(const Channel& channel, int64_t before, int64_t& reached)
{
    // lower_bound gives the first stamp at or after `before`, so the entry in front of it is the
    // writer's last one. If there is none, `reached` is left untouched.
    const auto end = std::lower_bound(channel.stamps.begin(), channel.stamps.end(), before);
    if (end == channel.stamps.begin())
        return false;
    const int64_t last = *(end - 1);
    reached = kNever;
    // Entries within 1000 microseconds of the last stamp are taken as the same frame seen by
    // several clients, and the earliest arrival wins. With last = 500000, stamps from 499000 on
    // take part.
    for (const Written& w : channel.written)
        if (w.stamp < before && w.stamp >= last - 1000)
            reached = std::min(reached, w.reached);
    return true;
}

// A channel's stops: from a stop or kill (or the moment the ending writer's
// last frame reached a client, when that came first: a stopped writer's
// process takes a while to end) to the moment the next writer's first frame
// reached a client, plus the grace; that writer's life lasts until the next
// stop or kill. A writer that never fed leaves the stop open.
void BuildTimeline(Channel& channel, const std::vector<const Event*>& events, int64_t graceUs, int64_t clientsEnd,
                   FallbackReport& report)
{
    // Starts as the window before any writer, and `stopped` is true to match, so the first start
    // closes it like any other stop.
    Window open;
    int64_t lastDown = kAlways;
    bool stopped = true;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& event = *events[i];
        const int64_t at = Microseconds(event.seconds);
        if (event.what == "stop" || event.what == "kill") {
            // The next writer's frames are stamped after the stop of this
            // one's process, which a kill's "stop" follows.
            if (stopped) {
                // Only the lower bound for the next writer's stamps moves; the window keeps its
                // first event. A kill at 100.0 s with its stop at 100.5 s opens the window by the
                // kill, yet the next writer's frames must be stamped after 100.5 s.
                lastDown = at;
                continue;
            }
            // `stopped` is false only after a start has added a life, so back() has an element
            // here.
            channel.lives.back().to = at;
            open = Window{at, at, kNever};
            int64_t reached = 0;
            // Opens the window early when the last frame arrived before the event: a frame at 99.8
            // s and a stop at 100.0 s give open 99.8, logged 100.0 and a lag of 200000
            // microseconds.
            if (LastReached(channel, at, reached) && reached < at) {
                open.open = reached;
                if (at <= clientsEnd) // later, the long-lived clients had ended
                    report.stopLagsUs.push_back(at - reached);
            }
            lastDown = at;
            stopped = true;
        } else if (event.what == "start") {
            // A further start without a stop between is the same life; it only replaces the format
            // and opens nothing new.
            if (!stopped) {
                channel.lives.back().format = event.format;
                continue;
            }
            // The search for this writer's first frame ends at the next stop or kill. Without that
            // bound, a writer no client saw would be credited with a later writer's frames.
            int64_t nextDown = kNever;
            for (size_t j = i + 1; j < events.size() && nextDown == kNever; ++j)
                if (events[j]->what == "stop" || events[j]->what == "kill")
                    nextDown = Microseconds(events[j]->seconds);
            Written first;
            int64_t restart = at; // no client saw this writer's frames: its "feeding"
            // The start event is logged after the writer began feeding, so the frames are looked
            // for from the last stop on, not from `at`. The delays are recorded only when a frame
            // was found.
            if (FirstReached(channel, lastDown, nextDown, first)) {
                restart = first.reached;
                report.publishDelaysUs.push_back(first.reached - first.stamp);
                report.feedingLagsUs.push_back(at - first.reached);
            }
            // With the first frame at 5000000 and a grace of 40000 the window closes at 5040000,
            // while the life begins at 5000000.
            open.close = restart + graceUs;
            channel.stops.push_back(open);
            channel.lives.push_back({restart, kNever, event.format});
            stopped = false;
        }
    }
    // No start closed the last window, so it runs to kNever and takes in every later fallback
    // picture of the channel.
    if (stopped)
        channel.stops.push_back(open);
}

// `pictures`: the system times of the client's frames that are not the
// fallback picture, sorted.
void Classify(Fallback& counts, const Channel& channel, const ClientLog& log, int64_t t,
              const std::vector<int64_t>& pictures)
{
    // The order of the tests is the rule: the first that fits takes the picture, so one moment
    // adds to just one cause and the causes add up to `fallback`. `beforeStopLogged` is a part of
    // `stopped`, not a cause of its own. Both ends of a window are inclusive.
    for (const Window& stop : channel.stops) {
        if (t >= stop.open && t <= stop.close) {
            ++counts.stopped;
            counts.beforeStopLogged += t < stop.logged;
            return;
        }
    }
    const Life* life = nullptr;
    for (const Life& l : channel.lives)
        if (t >= l.from && t < l.to)
            life = &l;
    if (!life) { // every moment outside the stops is in a life; kept safe all the same
        ++counts.stopped;
        return;
    }
    // An empty format on either side means unknown, and the picture then goes on to the tests
    // below instead of being excused.
    if (!log.format.empty() && !life->format.empty() && life->format != log.format) {
        ++counts.otherFormat;
        return;
    }
    if (pictures.empty() || t < pictures.front()) {
        ++counts.atStart;
        return;
    }
    // Finds the client's first real picture since this writer's first frame reached any client.
    // With the life from 5000000 and that picture at 5120000, a fallback at 5080000 is late by
    // 80000 microseconds.
    const auto firstOfWriter = std::lower_bound(pictures.begin(), pictures.end(), life->from);
    if (firstOfWriter == pictures.end() || t < *firstOfWriter) {
        ++counts.lateAfterRestart;
        counts.latestLateUs = std::max(counts.latestLateUs, t - life->from);
        return;
    }
    // A later stamp within the same life shows that the writer was still producing when the client
    // showed the fallback picture.
    if (WroteBetween(channel.stamps, t, life->to)) {
        // The old count is tested before it goes up, so only the first such picture in log order
        // leaves its time.
        if (counts.whileWriting++ == 0)
            counts.firstWhileWritingUs = t;
        return;
    }
    // After the life's last frame, before its stop: the stop's window opens
    // at that frame, so only a frame that never reached a client leads here.
    ++counts.stopped;
}

std::string Group(const char* label, const std::vector<ClientLog>& logs, const std::vector<Fallback>& counts,
                  bool longLived, Fallback& sum, int& unplaced)
{
    int clients = 0;
    for (size_t i = 0; i < logs.size(); ++i) {
        if (logs[i].longLived != longLived)
            continue;
        // Unplaced logs are counted but add neither clients nor frames, so the printed totals
        // cover just the logs that could be judged. `unplaced` carries on from call to call.
        if (!counts[i].placed) {
            ++unplaced;
            continue;
        }
        const Fallback& c = counts[i];
        ++clients;
        sum.frames += c.frames;
        sum.fallback += c.fallback;
        sum.stopped += c.stopped;
        sum.otherFormat += c.otherFormat;
        sum.atStart += c.atStart;
        sum.lateAfterRestart += c.lateAfterRestart;
        sum.beforeStopLogged += c.beforeStopLogged;
        sum.whileWriting += c.whileWriting;
        sum.latestLateUs = std::max(sum.latestLateUs, c.latestLateUs);
    }
    return sharedvideo::FormatText("%s %lld of %lld fallback (%d clients, %lld frames)", label, sum.Outside(),
                                   sum.fallback, clients, sum.frames);
}

} // namespace

std::vector<std::string> FigureRows(const std::string& process, const std::vector<std::string>& lines)
{
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        size_t at = 0;
        std::string t, handles, threads, privateKb, workingSetKb;
        // The && chain reads the line from left to right through `at`, so the fields must come in
        // this order from the first character on. "figures: t=60 s handles=210 threads=12
        // private_kb=5300 working_set_kb=9100" of client-1 gives "client-1,60,210,12,5300,9100".
        // Text after the last number is ignored, and a missing number leaves its column empty.
        if (LiteralThenDigits(line, at, "figures: t=", t) && LiteralThenDigits(line, at, " s handles=", handles) &&
            LiteralThenDigits(line, at, " threads=", threads) &&
            LiteralThenDigits(line, at, " private_kb=", privateKb) &&
            LiteralThenDigits(line, at, " working_set_kb=", workingSetKb))
            rows.push_back(process + "," + t + "," + handles + "," + threads + "," + privateKb + "," + workingSetKb);
    }
    return rows;
}

std::vector<std::string> Growth(const std::vector<std::string>& figureLines)
{
    struct Process
    {
        std::string name;
        std::vector<std::string> first;
    };
    std::vector<Process> processes;
    std::map<std::string, std::vector<std::string>> last;
    // Begins at 1 because element 0 is the header.
    for (size_t i = 1; i < figureLines.size(); ++i) {
        if (figureLines[i].empty())
            continue;
        std::vector<std::string> row = sharedvideo::SplitCsv(figureLines[i]);
        // Pads a short row with empty columns, which read as 0, so the fixed positions below
        // exist.
        row.resize(6);
        const std::string& name = row[0];
        const long long t = Integer(row[1]);
        const bool started = t >= 60 || (name.rfind("writer", 0) == 0 && t >= 10);
        const bool seen =
            std::any_of(processes.begin(), processes.end(), [&name](const Process& p) { return p.name == name; });
        // The row is copied, not moved, since `name` refers into it and is used again just below.
        if (!seen && started)
            processes.push_back({name, row});
        // Each row replaces the one before, so rows must come in time order within a process. A
        // process that ended during start-up has an entry here but none in `processes`, and so
        // gets no line.
        last[name] = row;
    }
    std::vector<std::string> lines{kGrowthHeader};
    for (const Process& p : processes) {
        const std::vector<std::string>& a = p.first;
        const std::vector<std::string>& b = last[p.name];
        // Columns count from 1 as in the CSV: 2 is t_s and 5 is private_kb. A first private_kb of
        // 5000 and a last of 5600 print as 5000,600.
        auto at = [](const std::vector<std::string>& row, size_t column) { return Integer(row[column - 1]); };
        lines.push_back(sharedvideo::FormatText("%s,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld", p.name.c_str(), at(a, 2),
                                                at(b, 2), at(a, 3), at(b, 3) - at(a, 3), at(a, 4), at(b, 4) - at(a, 4),
                                                at(a, 5), at(b, 5) - at(a, 5)));
    }
    return lines;
}

Fields ResultFields(const std::vector<std::string>& lines)
{
    return e2efigures::ResultFields(lines);
}

void AddResult(Totals& totals, const Fields& result)
{
    const auto frames = result.find("frames");
    // Without a frame count the program gave no usable result, and it is left out of `results`
    // too.
    if (frames == result.end() || frames->second.empty())
        return;
    auto get = [&result](const char* key) {
        const auto found = result.find(key);
        return found == result.end() ? 0 : Integer(found->second);
    };
    ++totals.results;
    totals.frames += get("frames");
    totals.torn += get("torn");
    totals.fallback += get("fallback");
    totals.other += get("other");
}

std::vector<Event> ParseEvents(const std::vector<std::string>& lines)
{
    std::vector<Event> events;
    for (const std::string& line : lines) {
        std::stringstream in(line);
        std::string seconds;
        Event event;
        // A line needs at least two words. The other fields are optional and stay zero or empty,
        // as in "begin" lines, where the minutes land in `channel`.
        if (!(in >> seconds >> event.what))
            continue;
        event.seconds = std::strtod(seconds.c_str(), nullptr);
        in >> event.channel >> event.life >> event.format;
        events.push_back(event);
    }
    return events;
}

int Minutes(const std::vector<Event>& events)
{
    for (const Event& event : events)
        if (event.what == "begin")
            return event.channel; // "begin MINUTES": the first number after the word
    return 0;
}

EventCounts CountEvents(const std::vector<Event>& events)
{
    EventCounts counts;
    for (const Event& event : events) {
        // Each comparison adds 0 or 1. A kill followed by its stop counts once in both `kills` and
        // `stops`.
        counts.starts += event.what == "start";
        counts.stops += event.what == "stop";
        counts.kills += event.what == "kill";
        counts.clientKills += event.what == "client-kill";
    }
    return counts;
}

std::string OwedShare(const std::vector<Event>& events, int channels)
{
    double begin = 0, end = 0, gap = 0;
    std::map<int, double> down, up;
    std::map<int, std::string> format;
    for (const Event& e : events) {
        if (e.what == "begin")
            begin = e.seconds;
        else if (e.what == "end")
            end = e.seconds;
        else if (e.what == "start") {
            // The first start of a channel finds no stop and adds nothing. Erasing the entry keeps
            // a second start from counting the same gap twice.
            const auto stopped = down.find(e.channel);
            if (stopped != down.end()) {
                gap += e.seconds - stopped->second;
                down.erase(stopped);
            }
            up[e.channel] = e.seconds;
            format[e.channel] = e.format;
        } else if (e.what == "stop") {
            // Only "stop" is looked at, not "kill". A second stop overwrites the first, so the gap
            // then runs from the later one.
            down[e.channel] = e.seconds;
            if (format[e.channel] != "RGB24-640x480")
                gap += e.seconds - up[e.channel];
        }
    }
    // Also keeps the division below from a run of zero length.
    if (end <= begin)
        return "?";
    // The whole is the run's length times the channels: a gap of 60 s over 2 channels and 600 s
    // gives 100 * 60 / 1200 = 5.0.
    return sharedvideo::FormatText("%.1f", 100 * gap / (channels * (end - begin)));
}

FallbackReport CountFallback(const std::vector<Event>& events, const std::vector<ClientLog>& logs, int64_t graceUs)
{
    FallbackReport report;
    std::vector<Fallback>& counts = report.clients;
    counts.resize(logs.size());
    std::map<int, Channel> channels;
    // All logs are read before any is judged, because a channel's windows depend on what its other
    // clients received.
    for (size_t i = 0; i < logs.size(); ++i) {
        int64_t offset = 0;
        counts[i].placed = ClockOffset(logs[i].frames, offset);
        if (!counts[i].placed)
            continue;
        std::vector<Written>& written = channels[logs[i].channel].written;
        // One offset serves both clocks' times in a log: with arrival 2000000 and system time
        // 902000000 it is 900000000, so a frame written at 1990000 gets the stamp 901990000.
        // Negative write times are skipped.
        for (const verdict::FrameRecord& frame : logs[i].frames)
            if (frame.kind == kPattern && frame.writtenUs >= 0)
                written.push_back({frame.writtenUs + offset, frame.systemUs});
    }
    // The long-lived clients run until the run's length is up; the writers
    // finish their last lives after that.
    int64_t clientsEnd = kNever;
    // A begin at 1000 s with 5 minutes gives 1300 s. Without a begin the bound stays at kNever and
    // no stop lag is dropped.
    for (const Event& event : events)
        if (event.what == "begin")
            clientsEnd = Microseconds(event.seconds + 60.0 * Minutes(events));
    for (auto& [number, channel] : channels) {
        std::sort(channel.written.begin(), channel.written.end(),
                  [](const Written& a, const Written& b) { return a.stamp < b.stamp; });
        for (const Written& w : channel.written)
            channel.stamps.push_back(w.stamp);
        std::vector<const Event*> own;
        // "begin" is kept out because its number is the minutes, which could equal a channel's
        // number. The pointers refer into `events`, which outlives them.
        for (const Event& event : events)
            if (event.channel == number && event.what != "client-kill" && event.what != "begin")
                own.push_back(&event);
        BuildTimeline(channel, own, graceUs, clientsEnd, report);
    }
    for (size_t i = 0; i < logs.size(); ++i) {
        Fallback& c = counts[i];
        const ClientLog& log = logs[i];
        // Set for unplaced logs as well, since FallbackRow prints the frame count for them.
        c.frames = static_cast<long long>(log.frames.size());
        if (!c.placed)
            continue;
        std::vector<int64_t> pictures;
        // Every kind but the fallback picture counts as a picture here, not just the pattern.
        // Classify searches the times by halves, so they are sorted next.
        for (const verdict::FrameRecord& frame : log.frames)
            if (frame.kind != kFallbackKind)
                pictures.push_back(frame.systemUs);
        std::sort(pictures.begin(), pictures.end());
        for (const verdict::FrameRecord& frame : log.frames) {
            if (frame.kind != kFallbackKind)
                continue;
            ++c.fallback;
            Classify(c, channels[log.channel], log, frame.systemUs, pictures);
        }
    }
    return report;
}

std::string FallbackRow(const ClientLog& log, const Fallback& c)
{
    // The columns after the frame count are left empty, not zero, so that "not judged" differs
    // from "none found".
    if (!c.placed)
        return sharedvideo::FormatText("%s,%s,%lld,,,,,,,,,", log.name.c_str(), log.format.c_str(), c.frames);
    // The time of the first while-writing picture is empty unless there was one, as 0 would look
    // like a time. The temporary string behind c_str() lives until the call has returned.
    return sharedvideo::FormatText(
        "%s,%s,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%.1f,%s", log.name.c_str(), log.format.c_str(), c.frames,
        c.fallback, c.stopped, c.beforeStopLogged, c.otherFormat, c.atStart, c.lateAfterRestart, c.whileWriting,
        c.latestLateUs / 1000.0, c.whileWriting > 0 ? std::to_string(c.firstWhileWritingUs).c_str() : "");
}

std::vector<std::string> FallbackLines(const std::vector<ClientLog>& logs, const FallbackReport& report)
{
    if (logs.empty())
        return {"fallback pictures outside the stops: no frame logs in this run"};
    Fallback longLived, churn, all;
    int unplaced = 0;
    // Both Group calls must run before the sums below are used, as they fill `longLived`, `churn`
    // and `unplaced` on the way.
    const std::string first = Group("long-lived checking clients", logs, report.clients, true, longLived, unplaced);
    const std::string second = Group("coming and going", logs, report.clients, false, churn, unplaced);
    std::vector<std::string> lines{sharedvideo::FormatText(
        "fallback pictures outside the stops (a stop or kill to the next writer's first frame at a client + %lld ms, "
        "or a writer in another format than the client's): %s; %s",
        static_cast<long long>(kGraceUs / 1000), first.c_str(), second.c_str())};
    // `frames` and `fallback` are not added up, because the line above already gives them for each
    // kind.
    for (const Fallback* f : {&longLived, &churn}) {
        all.stopped += f->stopped;
        all.beforeStopLogged += f->beforeStopLogged;
        all.otherFormat += f->otherFormat;
        all.atStart += f->atStart;
        all.lateAfterRestart += f->lateAfterRestart;
        all.whileWriting += f->whileWriting;
        all.latestLateUs = std::max(all.latestLateUs, f->latestLateUs);
    }
    lines.push_back(sharedvideo::FormatText(
        "  owed: in the stops %lld (%lld of them before the stop was logged), writer in another "
        "format %lld; outside: at a client's start %lld, late after a restart %lld (latest %.0f ms "
        "after the writer's first frame reached a client), while the writer wrote %lld",
        all.stopped, all.beforeStopLogged, all.otherFormat, all.atStart, all.lateAfterRestart,
        all.latestLateUs / 1000.0, all.whileWriting));
    auto ms = [](int64_t us) { return us / 1000.0; };
    // The restarts counted are those where a client received a frame of the new writer, and the
    // stops those logged after a last frame while the long-lived clients ran. Both can be fewer
    // than the events.
    lines.push_back(sharedvideo::FormatText(
        "  restarts %zu: the first frame reached a client %.0f ms after the pattern camera stamped "
        "it (median; at most %.0f), \"feeding\" was logged %.0f ms after that (median; at most "
        "%.0f); stops %zu: logged %.0f ms after the writer's last frame reached a client (median; "
        "at most %.0f)",
        report.publishDelaysUs.size(), ms(Median(report.publishDelaysUs)), ms(Largest(report.publishDelaysUs)),
        ms(Median(report.feedingLagsUs)), ms(Largest(report.feedingLagsUs)), report.stopLagsUs.size(),
        ms(Median(report.stopLagsUs)), ms(Largest(report.stopLagsUs))));
    if (unplaced > 0)
        lines.push_back(sharedvideo::FormatText("  %d frame logs without the system clock left out", unplaced));
    return lines;
}

} // namespace soakfigures
