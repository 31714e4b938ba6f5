#include "reader/Pacer.h"

#include <algorithm>
#include <cstdlib>

namespace blockreader {

uint32_t OfferedIntervalUs(const SharedVideoHeader& header)
{
    const SharedFrameRecord& record = *sharedvideo::FrameRecordOf(header.reserved0);
    if (!sharedvideo::HasFrameRecord(record))
        return 0;
    return sharedvideo::UsableIntervalUs(record.intervalUs);
}

bool MatchesOfferedInterval(int64_t asked, int64_t offered)
{
    if (asked <= 0 || offered <= 0)
        return false;
    return std::llabs(asked - offered) * 50 <= offered;
}

uint64_t FixedPacer::Advance(uint64_t intervalUs, uint64_t nowUs)
{
    m_dueUs += intervalUs;
    if (m_dueUs + intervalUs < nowUs)
        m_dueUs = nowUs;
    if (m_dueUs <= nowUs)
        return 0;
    return std::min(m_dueUs - nowUs, intervalUs);
}

bool WriterFollower::Look(const SharedFrameRecord* record, const FrameCopier& copier, Next* next, DWORD* waitMs)
{
    if (!m_delivered) {
        *next = Next::NewFrame;
        return true;
    }
    const uint32_t sequence = sharedvideo::AcquireSequence(record);
    if (sequence != m_lastSequence && (sequence & 1u) == 0 && !copier.IsStuckAt(sequence)) {
        *next = Next::NewFrame;
        return true;
    }
    const uint64_t interval = sharedvideo::UsableIntervalUs(record->intervalUs);
    const uint64_t now = m_clock();
    if (now >= m_expectedUs + interval) {
        m_expectedUs += interval;
        // Far behind (the stream was held up): keep the pace from now on.
        if (m_expectedUs + interval < now)
            m_expectedUs = now;
        *next = Next::Repeat;
        return true;
    }
    // Until the frame is due, one wait aimed at its time; from then on (or
    // while it is being written) a look every millisecond.
    const uint64_t untilDue = m_expectedUs > now ? m_expectedUs - now : 0;
    *waitMs = ((sequence & 1u) == 0 && untilDue > 1000) ? static_cast<DWORD>(std::min(untilDue, interval) / 1000) : 1;
    return false;
}

void WriterFollower::Copied(const SharedFrameRecord* record, uint32_t sequence)
{
    // A repeat keeps the due time already moved on.
    if (m_delivered && sequence == m_lastSequence)
        return;
    // The next frame is due one interval after this one was published. The
    // published time is the writer's word: one further off than an interval
    // is not taken.
    const uint64_t interval = sharedvideo::UsableIntervalUs(record->intervalUs);
    const uint64_t now = m_clock();
    SharedFrameRecord snapshot{};
    const bool same = sharedvideo::SnapshotFrameRecord(record, &snapshot) && snapshot.sequence == sequence;
    const int64_t age =
        same ? sharedvideo::MicrosecondsBetween(snapshot.publishedUs, static_cast<uint32_t>(now)) : int64_t{0};
    m_expectedUs = now + interval - static_cast<uint64_t>(std::clamp<int64_t>(age, 0, static_cast<int64_t>(interval)));
    m_delivered = true;
    m_lastSequence = sequence;
}

void WriterFollower::Missed(const SharedFrameRecord* record, uint64_t intervalUs)
{
    m_lastSequence = sharedvideo::AcquireSequence(record);
    const uint64_t now = m_clock();
    if (!m_delivered || now >= m_expectedUs)
        m_expectedUs = now + intervalUs;
    m_delivered = true;
}

} // namespace blockreader
