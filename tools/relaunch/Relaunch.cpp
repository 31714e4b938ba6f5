/*
 * Decides from a finished run's attempt number, exit code and captured text whether it gets
 * another start. ParsePolicy turns a script's word into a Policy, and StartAgain applies that
 * policy's test with plain, case-sensitive text searches. Nothing is kept between calls, so the
 * caller has to count the attempts.
 */
#include "tools/relaunch/Relaunch.h"

#include <sstream>

namespace relaunch {

namespace {

bool Holds(const std::string& text, const char* words)
{
    return text.find(words) != std::string::npos;
}

// A line "PASS: ..." or "FAIL: ...", indented or not.
bool HasVerdictLine(const std::string& text)
{
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        // The npos test comes first because compare throws for a position past the end; a line
        // shorter than five characters just compares unequal.
        if (start != std::string::npos &&
            (line.compare(start, 5, "PASS:") == 0 || line.compare(start, 5, "FAIL:") == 0))
            return true;
    }
    return false;
}

} // namespace

bool ParsePolicy(const std::string& name, Policy& policy)
{
    // An unknown name leaves `policy` as it was.
    if (name == "launch")
        policy = Policy::Launch;
    else if (name == "client")
        policy = Policy::Client;
    else if (name == "verdict")
        policy = Policy::Verdict;
    else if (name == "avi-mux")
        policy = Policy::AviMux;
    else
        return false;
    return true;
}

bool StartAgain(Policy policy, const RunEnd& end)
{
    switch (policy) {
    case Policy::Launch:
        return end.attempt < 3 && end.exitCode != 0 && end.out.empty() && Holds(end.err, "ShellExecuteEx failed") &&
               !Holds(end.err, "File not found");
    case Policy::Client:
        return end.attempt < 2 && end.exitCode == 1 && end.out.empty() && end.err.empty();
    case Policy::Verdict:
        return end.attempt < 3 && !HasVerdictLine(end.out) && !HasVerdictLine(end.err);
    case Policy::AviMux:
        // The last case needs a non-empty readBack: without that, a file nobody read would look
        // like one without a video stream.
        return end.attempt < 5 && (Holds(end.out, "stop_hr=80004005") || Holds(end.out, " in qcap ") ||
                                   (Holds(end.out, "stop=hung") && Holds(end.err, "Unhandled page fault")) ||
                                   (end.exitCode == 0 && Holds(end.out, "stop_hr=00000000") && !end.readBack.empty() &&
                                    !Holds(end.readBack, "Video: ")));
    }
    return false;
}

} // namespace relaunch
