#pragma once
// Levels and process-wide options of the feeder's log. A lower level is more
// severe; the letter of each level heads its log lines.

#include <cstdint>

enum LogLevel : int
{
    Fatal = 0,
    Severe = 1,
    Error = 2,
    Warning = 3,
    Info = 4,
    Trace = 5,
    Debug = 6,
    Paranoid = 7,
    Unclassified = 8,
};

// Added to a level: the message is sent while it is being built.
constexpr int LogSendNow = 256;

// Bits of logOptions.
enum LogOption : std::uint32_t
{
    FoldRepeats = 1,  // repeated messages become "Repeated %lu times: %s" lines
    ForceDebug = 2,   // Debug messages pass the level filter whatever maxLevel is
    BuildAll = 4,     // messages are built even above maxLevel (send still filters)
    FlattenLines = 8, // line breaks inside a body become spaces
};

// FoldRepeats | FlattenLines at start; setupLogging makes it FlattenLines only.
extern std::uint32_t logOptions;

// The highest level over the registered targets (0 while none is registered).
extern std::int32_t maxLevel;
