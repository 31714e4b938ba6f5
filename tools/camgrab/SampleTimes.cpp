#include "tools/camgrab/SampleTimes.h"

void SampleTimes::Add(int64_t start, int64_t duration)
{
    if (m_started && duration > 0 && start > m_lastStart) {
        // Rounded to whole intervals: the stamps follow the delivery's
        // clock, which wobbles by a fraction of an interval.
        const int64_t intervals = (start - m_lastStart + duration / 2) / duration;
        if (intervals > 1)
            m_skipped += static_cast<uint64_t>(intervals - 1);
    }
    m_started = true;
    m_lastStart = start;
}
