// verdict: decides the checks of the test scripts (end-to-end, client and
// installer cases) from camgrab's frame logs and listings and the figures
// processes print. Prints PASS or FAIL with the figures
// that decided it; exits 0 on PASS, 1 on FAIL, 2 when it cannot tell (usage,
// unreadable file, a log without the columns a rule reads).
//
//   verdict same-frames LOG...               the clients' common frame numbers carry the same bytes
//   verdict kind-after LOG FROM_US KIND      every frame from FROM_US on is of KIND (camgrab's numbers)
//   verdict ends-on-one-frame LOG COUNT      the last COUNT frames are one frame
//   verdict ends-on-last-frame LOG COUNT     ...the writer's last frame, or the fallback picture after it
//   verdict advances-after LOG FROM_US       pattern frame numbers advance from FROM_US on
//   verdict advances-after-copy LOG COPY     ...from the last frame of COPY, a copy of a log taken at a moment
//   verdict kind-after-moment LOG OUTPUT DELAY_US KIND
//                                            every frame from DELAY_US after the last at_us= of OUTPUT is of KIND
//   verdict fallback-only-at-start LOG       no fallback picture after the first other frame
//   verdict fallback-in-stalls LOG OUTPUT    ...but while the writer OUTPUT watched (pattern_feed
//                                            --watch-writes) stood mid-frame for the readers' budget
//   verdict no-growth OUTPUT                 the process's figures did not grow after 10 s
//   verdict at-least OUTPUT KEY LEAST        the figure KEY of OUTPUT's result line is at least LEAST
//   verdict cameras-listed LISTING with|without CHANNEL [LIKE]
//                                            camgrab --list's LISTING has CHANNEL's camera (or not) and
//                                            otherwise the cameras of LIKE (a listing, or "all" eight)
#include "reader/WholeFrameCopy.h"
#include "shared/TextLines.h"
#include "tools/verdict/Records.h"
#include "tools/verdict/Rules.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kPass = 0, kFail = 1, kCannotTell = 2;

bool ReadLines(const wchar_t* path, std::vector<std::string>& lines)
{
    if (sharedvideo::ReadTextLines(path, lines))
        return true;
    std::fprintf(stderr, "verdict: cannot read %ls\n", path);
    return false;
}

bool ReadFrameLog(const wchar_t* path, verdict::FrameLog& log)
{
    std::vector<std::string> lines;
    if (!ReadLines(path, lines))
        return false;
    std::string error;
    log = verdict::ParseFrameLog(lines, error);
    if (!error.empty()) {
        std::fprintf(stderr, "verdict: %ls: %s\n", path, error.c_str());
        return false;
    }
    return true;
}

// Keys and other plain ASCII arguments.
std::string Narrow(const wchar_t* text)
{
    std::string narrow;
    for (; *text; ++text)
        narrow.push_back(static_cast<char>(*text));
    return narrow;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: verdict same-frames LOG... | kind-after LOG FROM_US KIND | ends-on-one-frame LOG COUNT |\n"
                 "       ends-on-last-frame LOG COUNT | advances-after LOG FROM_US | advances-after-copy LOG COPY |\n"
                 "       kind-after-moment LOG OUTPUT DELAY_US KIND | fallback-only-at-start LOG |\n"
                 "       fallback-in-stalls LOG OUTPUT | no-growth OUTPUT |\n"
                 "       at-least OUTPUT KEY LEAST | cameras-listed LISTING with|without CHANNEL [LIKE|all]\n");
    return kCannotTell;
}

int Decide(const std::wstring& rule, const std::vector<const wchar_t*>& args)
{
    auto number = [](const wchar_t* text) { return static_cast<int64_t>(std::wcstoll(text, nullptr, 10)); };
    verdict::Verdict result;
    if (rule == L"same-frames" && !args.empty()) {
        std::vector<verdict::FrameLog> logs(args.size());
        for (size_t i = 0; i < args.size(); ++i)
            if (!ReadFrameLog(args[i], logs[i]))
                return kCannotTell;
        result = verdict::SameFrames(logs);
    } else if (rule == L"no-growth" && args.size() == 1) {
        std::vector<std::string> lines;
        if (!ReadLines(args[0], lines))
            return kCannotTell;
        result = verdict::NoGrowth(verdict::ParseFigures(lines));
    } else if (rule == L"at-least" && args.size() == 3) {
        std::vector<std::string> output;
        if (!ReadLines(args[0], output))
            return kCannotTell;
        const std::string key = Narrow(args[1]);
        result = verdict::AtLeast(key, verdict::ResultField(output, key), std::wcstod(args[2], nullptr));
    } else if (rule == L"cameras-listed" && (args.size() == 3 || args.size() == 4) &&
               (std::wcscmp(args[1], L"with") == 0 || std::wcscmp(args[1], L"without") == 0)) {
        std::vector<std::string> listing;
        if (!ReadLines(args[0], listing))
            return kCannotTell;
        const std::set<int> channels = verdict::ListedChannels(listing);
        std::set<int> like = channels;
        if (args.size() == 4 && std::wcscmp(args[3], L"all") == 0) {
            like = {1, 2, 3, 4, 5, 6, 7, 8};
        } else if (args.size() == 4) {
            std::vector<std::string> before;
            if (!ReadLines(args[3], before))
                return kCannotTell;
            like = verdict::ListedChannels(before);
        }
        result = verdict::CamerasListed(channels, static_cast<int>(number(args[2])), std::wcscmp(args[1], L"with") == 0,
                                        like);
    } else if (rule == L"advances-after-copy" && args.size() == 2) {
        verdict::FrameLog log, copy;
        if (!ReadFrameLog(args[0], log) || !ReadFrameLog(args[1], copy))
            return kCannotTell;
        result = verdict::AdvancesAfter(log, verdict::LastArrival(copy));
    } else if (rule == L"fallback-in-stalls" && args.size() == 2) {
        verdict::FrameLog log;
        std::vector<std::string> output;
        if (!ReadFrameLog(args[0], log) || !ReadLines(args[1], output))
            return kCannotTell;
        // The samples a stalled writer is owed reach the client right after
        // they were filled; a second covers a client kept from running.
        constexpr int64_t kLateUs = 1000000;
        result = verdict::FallbackOnlyAtStartOrInStalls(log, verdict::ParseSlowWrites(output),
                                                        blockreader::FrameCopier::kStallBudgetUs, kLateUs);
    } else if (rule == L"kind-after-moment" && args.size() == 4) {
        verdict::FrameLog log;
        std::vector<std::string> output;
        int64_t momentUs = 0;
        if (!ReadFrameLog(args[0], log) || !ReadLines(args[1], output))
            return kCannotTell;
        if (!verdict::LastMomentUs(output, momentUs)) {
            std::fprintf(stderr, "verdict: %ls names no moment (at_us=)\n", args[1]);
            return kCannotTell;
        }
        result = verdict::AllKindAfter(log, momentUs + number(args[2]), static_cast<int>(number(args[3])));
    } else {
        const size_t wanted =
            rule == L"kind-after"                                                                        ? 3
            : rule == L"ends-on-one-frame" || rule == L"advances-after" || rule == L"ends-on-last-frame" ? 2
            : rule == L"fallback-only-at-start"                                                          ? 1
                                                                                                         : 0;
        if (wanted == 0 || args.size() != wanted)
            return Usage();
        verdict::FrameLog log;
        if (!ReadFrameLog(args[0], log))
            return kCannotTell;
        if (rule == L"kind-after")
            result = verdict::AllKindAfter(log, number(args[1]), static_cast<int>(number(args[2])));
        else if (rule == L"ends-on-one-frame")
            result = verdict::EndsOnOneFrame(log, static_cast<size_t>(number(args[1])));
        else if (rule == L"ends-on-last-frame")
            result = verdict::EndsOnLastFrameOrFallback(log, static_cast<size_t>(number(args[1])));
        else if (rule == L"advances-after")
            result = verdict::AdvancesAfter(log, number(args[1]));
        else
            result = verdict::FallbackOnlyAtStart(log);
    }
    std::printf("  %s: %s\n", result.pass ? "PASS" : "FAIL", result.reason.c_str());
    return result.pass ? kPass : kFail;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage();
    return Decide(argv[1], std::vector<const wchar_t*>(argv + 2, argv + argc));
}
