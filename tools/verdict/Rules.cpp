/*
 * Judges parsed logs and figures. Most rules walk their input, count what speaks for or against
 * them, and return a pass flag with a sentence holding those counts, so that a failure can be
 * understood from its text. The rules share no state. Those about the start or end of a log go by
 * the order of its records, while those about a moment compare arrivalUs, so both must be on the
 * same clock.
 */
#include "tools/verdict/Rules.h"

#include "tools/camgrab/FrameCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace verdict {

namespace {

// Records hold the kind as a plain number, so the enum values are converted once here.
constexpr int kPattern = static_cast<int>(FrameKind::Pattern);
constexpr int kFallback = static_cast<int>(FrameKind::Fallback);

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    // Longer text is cut at 199 characters. The arguments pass through C varargs, so a string has
    // to be given as c_str().
    char text[200];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// "1 2 3" for a reason.
std::string Channels(const std::set<int>& channels)
{
    std::string text;
    for (int channel : channels)
        text += (text.empty() ? "" : " ") + std::to_string(channel);
    return text.empty() ? "none" : text;
}

} // namespace

// Passes with at least 10 shared numbers and at most a quarter as many differences: with 12
// shared, 3 differences pass (3 * 4 = 12) and 4 fail.
Verdict SameFrames(const std::vector<FrameLog>& logs)
{
    // Each sight of a number is compared with the one before it; a number
    // counts as shared once it was seen twice (by two clients, or repeated
    // by one).
    std::map<uint64_t, std::string> lastDigest;
    std::map<uint64_t, int> sightings;
    int differing = 0;
    for (const FrameLog& log : logs) {
        for (const FrameRecord& frame : log) {
            if (frame.kind != kPattern)
                continue;
            auto known = lastDigest.find(frame.number);
            if (known != lastDigest.end() && known->second != frame.digest)
                ++differing;
            // The newest digest replaces the old one, so the sequence A, B, B counts one
            // difference and A, B, A counts two.
            lastDigest[frame.number] = frame.digest;
            ++sightings[frame.number];
        }
    }
    int shared = 0;
    for (const auto& [number, count] : sightings)
        shared += count > 1;
    return {shared >= 10 && differing * 4 <= shared,
            Format("%d frame numbers seen more than once, %d differing", shared, differing)};
}

// A frame that arrives exactly at `fromUs` counts. The minimum of 10 keeps a log that stopped
// early from passing for lack of a wrong frame.
Verdict AllKindAfter(const FrameLog& log, int64_t fromUs, int kind)
{
    int after = 0, otherKind = 0;
    for (const FrameRecord& frame : log) {
        if (frame.arrivalUs < fromUs)
            continue;
        ++after;
        otherKind += frame.kind != kind;
    }
    return {after >= 10 && otherKind == 0, Format("%d frames after the moment, %d of another kind", after, otherKind)};
}

Verdict EndsOnOneFrame(const FrameLog& log, size_t count)
{
    std::set<std::string> digests;
    // Compared before subtracting, since size_t would wrap: 50 frames and a count of 10 start at
    // 40, while 5 frames start at 0. An empty log leaves no digest and fails.
    for (size_t i = log.size() > count ? log.size() - count : 0; i < log.size(); ++i)
        digests.insert(log[i].digest);
    return {digests.size() == 1, Format("%zu different frame(s) at the end", digests.size())};
}

// The end may hold one repeated writer frame, fallback pictures, or the first followed by the
// second. Writer, writer, fallback passes; fallback, writer fails, because the writer's picture
// came back.
Verdict EndsOnLastFrameOrFallback(const FrameLog& log, size_t count)
{
    std::set<std::string> patternDigests;
    int fallbacks = 0, others = 0;
    bool fallbackSeen = false, patternAfterFallback = false;
    for (size_t i = log.size() > count ? log.size() - count : 0; i < log.size(); ++i) {
        const FrameRecord& frame = log[i];
        if (frame.kind == kPattern) {
            patternDigests.insert(frame.digest);
            patternAfterFallback = patternAfterFallback || fallbackSeen;
        } else if (frame.kind == kFallback) {
            ++fallbacks;
            fallbackSeen = true;
        } else {
            ++others;
        }
    }
    // The last condition fails a `count` of 0, where no frame was looked at.
    const bool pass = !log.empty() && others == 0 && patternDigests.size() <= 1 && !patternAfterFallback &&
                      (patternDigests.size() == 1 || fallbacks > 0);
    return {pass, Format("%zu different writer frame(s), %d fallback picture(s), %d torn or foreign at the end%s",
                         patternDigests.size(), fallbacks, others,
                         patternAfterFallback ? ", a writer frame after a fallback picture" : "")};
}

Verdict AdvancesAfter(const FrameLog& log, int64_t fromUs)
{
    int advancing = 0;
    bool any = false;
    uint64_t last = 0;
    for (const FrameRecord& frame : log) {
        if (frame.arrivalUs < fromUs || frame.kind != kPattern)
            continue;
        // Compared with the previous writer frame, not the highest so far: 5, 6, 6, 3, 4 advances
        // twice. `any` keeps the first frame from being compared with the initial 0.
        if (any && frame.number > last)
            ++advancing;
        last = frame.number;
        any = true;
    }
    return {advancing >= 20, Format("%d advancing frames after the moment", advancing)};
}

// Takes the last record, not the largest time. An empty log gives 0.
int64_t LastArrival(const FrameLog& copy)
{
    return copy.empty() ? 0 : copy.back().arrivalUs;
}

Verdict FallbackOnlyAtStart(const FrameLog& log)
{
    bool started = false;
    int late = 0;
    for (const FrameRecord& frame : log) {
        // A frame of any other kind ends the start phase, not just a writer's frame. A log of
        // fallback pictures alone passes.
        if (frame.kind != kFallback)
            started = true;
        else if (started)
            ++late;
    }
    return {late == 0, Format("%d fallback picture(s) after the first other frame", late)};
}

// First picks the writes that took at least `budgetUs`, then requires each fallback picture after
// the start to fall into one of them. With no such write, this passes and fails exactly as
// FallbackOnlyAtStart does.
Verdict FallbackOnlyAtStartOrInStalls(const FrameLog& log, const std::vector<SlowWrite>& writes, int64_t budgetUs,
                                      int64_t lateUs)
{
    std::vector<SlowWrite> stalls;
    int64_t longestUs = 0;
    for (const SlowWrite& write : writes) {
        if (write.toUs < write.fromUs)
            continue; // not a moment of ours
        // Taken over the short writes too, so the reason shows how close the writer came to the
        // budget.
        longestUs = std::max(longestUs, write.toUs - write.fromUs);
        if (write.toUs - write.fromUs >= budgetUs)
            stalls.push_back(write);
    }
    bool started = false;
    int late = 0, owed = 0;
    for (const FrameRecord& frame : log) {
        if (frame.kind != kFallback) {
            started = true;
            continue;
        }
        if (!started)
            continue;
        ++late;
        for (const SlowWrite& stall : stalls) {
            // The window stays open `lateUs` beyond the write's end: for a write from 1000 to 5000
            // and a `lateUs` of 200, an arrival at 5200 still counts and one at 5201 does not.
            if (frame.arrivalUs >= stall.fromUs && frame.arrivalUs <= stall.toUs + lateUs) {
                ++owed;
                // One match is enough; counting a picture again for an overlapping write would
                // push `owed` past `late` and fail the rule.
                break;
            }
        }
    }
    return {owed == late, Format("%d fallback picture(s) after the first other frame, %d of them during the writer's "
                                 "%zu write(s) of at least %lld ms (its slowest seen: %lld ms)",
                                 late, owed, stalls.size(), static_cast<long long>(budgetUs / 1000),
                                 static_cast<long long>(longestUs / 1000))};
}

// Compares the first figures from 10 s on with the last ones, which leaves out what a process
// takes up while starting. A peak between the two is not noticed.
Verdict NoGrowth(const std::vector<Figures>& figures)
{
    const Figures* base = nullptr;
    for (const Figures& f : figures) {
        if (f.atSeconds >= 10) {
            base = &f;
            break;
        }
    }
    if (!base)
        return {false, Format("no figures from 10 s on (%zu line(s))", figures.size())};
    // A base was found, so the vector is not empty.
    const Figures& end = figures.back();
    // The run must reach 60 s. From 100 handles, 102 pass and 103 fail; threads may not grow at
    // all, and private memory by at most 1024 KB.
    const bool pass = end.atSeconds >= 60 && end.handles <= base->handles + 2 && end.threads <= base->threads &&
                      end.privateKb <= base->privateKb + 1024;
    return {pass, Format("handles/threads/private KB %lld/%lld/%lld -> %lld/%lld/%lld at %.0f s",
                         static_cast<long long>(base->handles), static_cast<long long>(base->threads),
                         static_cast<long long>(base->privateKb), static_cast<long long>(end.handles),
                         static_cast<long long>(end.threads), static_cast<long long>(end.privateKb), end.atSeconds)};
}

Verdict AtLeast(const std::string& key, const std::string& value, double least)
{
    // A missing value reads as 0 and so fails any positive minimum; the reason then shows
    // "(none)".
    const double figure = std::strtod(value.c_str(), nullptr);
    return {figure >= least,
            Format("%s=%s, at least %g", key.c_str(), value.empty() ? "(none)" : value.c_str(), least)};
}

Verdict CamerasListed(const std::set<int>& channels, int channel, bool listed, const std::set<int>& like)
{
    std::set<int> expected = like;
    // Removed first and added back only if `listed`, so it does not matter whether `like` held the
    // channel. From 1 2 3 with channel 2 not listed, 1 3 is expected, and any other missing or
    // extra camera fails too.
    expected.erase(channel);
    if (listed)
        expected.insert(channel);
    return {channels == expected, "listed " + Channels(channels) + ", expected " + Channels(expected)};
}

} // namespace verdict
