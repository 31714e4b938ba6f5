// This process's own resource figures, to show that a long run does not grow.
#pragma once

#include <cstdint>

struct ProcessFigures
{
    unsigned long handles = 0;
    unsigned long threads = 0;
    uint64_t privateBytes = 0;
    uint64_t workingSet = 0;
};

ProcessFigures MeasureProcess();

// One "figures:" line on standard output, flushed, for the scripts that
// compare a long run's start with its end.
void PrintProcessFigures(double atSeconds);
