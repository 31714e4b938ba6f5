#pragma once
// Internal: how a finished line travels from a message to the targets.

#include <cstdint>

namespace logdispatch {

// Level filter, repeat folding when on, then delivery to the targets.
void sendLine(int level, const char* line, std::uint32_t prefixLength);

// Writes the line to every registered target whose level admits `admitLevel`.
void deliver(int admitLevel, int lineLevel, const char* line);

// Prints "L yyyy/mm/dd hh:mm:ss.mmm  " (27 characters and a NUL) into `out`.
void printPrefix(char* out, char letter);

} // namespace logdispatch
