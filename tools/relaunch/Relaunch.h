// When a program that ended is started once more: the retry policies of the
// scripts that start our programs under Wine. On a busy machine Wine now and
// then fails to create a process, with or without a word; a program that ran
// is never started twice.
#pragma once

#include <string>

namespace relaunch {

enum class Policy
{
    // wine-run: Wine said it could not create the process ("ShellExecuteEx
    // failed") and the program printed nothing; a missing program ("File not
    // found") is not tried again. Three starts in all.
    Launch,
    // A camgrab client of the test scripts: camgrab says why on every failure
    // of its own, so one that ended with code 1 having printed nothing never
    // ran. Two starts in all.
    Client,
    // The verdict tool: a run that printed no PASS or FAIL line never got to
    // its rule, which only reads files. Three starts in all.
    Verdict,
    // A capture graph into Wine 8's AVI Mux (the client suite's
    // classic_graph): the mux now and then takes a sample while it stops,
    // and then its Stop answers E_FAIL (stop_hr=80004005, with exit code 0
    // too), or it faults in qcap, or the graph's Stop hangs and a page fault
    // follows; or the run ended well, its Stop answered S_OK, but the file
    // the mux wrote has no readable header (what read it back found no video
    // stream). Such a run, and only
    // such a run: five starts in all (in the x86 VM two runs in five fail so).
    AviMux,
};

// The policy a script names: "launch", "client", "verdict" or "avi-mux".
bool ParsePolicy(const std::string& name, Policy& policy);

struct RunEnd
{
    int attempt = 1; // this run's start, counted from 1
    int exitCode = 0;
    std::string out; // its standard output as written
    std::string err; // its standard error
    // What reading the run's file back printed (avi-mux: the host ffmpeg's
    // log of the AVI); empty when nothing read it.
    std::string readBack;
};

// Whether the program is started once more after `end`. Only AviMux starts
// again a run that ended with exit code 0.
bool StartAgain(Policy policy, const RunEnd& end);

} // namespace relaunch
