// What the verdicts read, parsed by column and key name: camgrab's frame log
// (a CSV with a header line) and the "figures:" lines a process prints.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace verdict {

struct FrameRecord
{
    int64_t arrivalUs = 0;
    int kind = 0; // camgrab's FrameKind as a number
    uint64_t number = 0;
    std::string digest;
    int64_t writtenUs = -1; // the pattern camera's stamp, same clock as arrivalUs; -1 none
    int64_t systemUs = 0;   // arrival on the system's wall clock; 0 when the log has no such column
};

// A frame write its writer's watch saw unfinished from `fromUs` to `toUs`
// (pattern_feed --watch-writes), on the clock of the frame logs.
struct SlowWrite
{
    int64_t fromUs = 0;
    int64_t toUs = 0;
};

struct Figures
{
    double atSeconds = 0;
    int64_t handles = 0;
    int64_t threads = 0;
    int64_t privateKb = 0;
};

// The frames of a log whose first line names its columns; the columns
// arrival_us, kind, number and digest must be there, in any order; written_us
// and system_us are read when present. On a missing column `error` says which
// and the result is empty.
std::vector<FrameRecord> ParseFrameLog(const std::vector<std::string>& lines, std::string& error);

// Every "figures: t=... handles=... threads=... private_kb=..." line.
std::vector<Figures> ParseFigures(const std::vector<std::string>& lines);

// Every "slow write ... from_us=F to_us=T ..." line of a writer's output.
std::vector<SlowWrite> ParseSlowWrites(const std::vector<std::string>& lines);

// The moment a process said it did something a case waits for (pattern_feed's
// "format switched to N at_us=T"): T of the last line with "at_us=", in the
// clock every process shares. False when no line has one.
bool LastMomentUs(const std::vector<std::string>& lines, int64_t& momentUs);

// A field of a program's result line: KEY's value in the last "RESULT
// key=value ..." line that has KEY; empty when none has it.
std::string ResultField(const std::vector<std::string>& lines, const std::string& key);

// The channels of the Velt cameras in camgrab's --list output: the N of each
// line "Velt Virtual camera N<tab>...".
std::set<int> ListedChannels(const std::vector<std::string>& lines);

} // namespace verdict
