// Skipped frames told from the sample times alone, for a client that does not
// look at the pixels: a source that follows its writer stamps each sample
// with its own duration of one writer interval, so a gap of two or more
// intervals between two start times is a frame the client never got.
#pragma once

#include <cstdint>

class SampleTimes
{
public:
    // One sample's start time and duration (100 ns units; a duration of 0
    // is not known and counts nothing).
    void Add(int64_t start, int64_t duration);

    uint64_t Skipped() const { return m_skipped; }

private:
    bool m_started = false;
    int64_t m_lastStart = 0;
    uint64_t m_skipped = 0;
};
