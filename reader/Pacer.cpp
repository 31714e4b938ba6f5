#include "reader/Pacer.h"

#include <algorithm>
#include <cstdlib>

namespace blockreader {

uint32_t OfferedIntervalUs(const SharedVideoHeader& header)
{
    const SharedFrameRecord& record = *sharedvideo::FrameRecordOf(header.reserved0);
    if (!sharedvideo::HasFrameRecord(record))
        return 0;
    return sharedvideo::WriterIntervalUs(&record);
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

bool WriterFollower::Look(const SharedFrameRecord* record, const FrameCopier& copier, Next* next, uint64_t* waitUs)
{
    if (!m_delivered) {
        *next = Next::NewFrame;
        return true;
    }
    const uint32_t sequence = sharedvideo::AcquireSequence(record);
    const bool stuck = copier.IsStuckAt(sequence);
    if (sequence != m_lastSequence && (sequence & 1u) == 0 && !stuck) {
        *next = Next::NewFrame;
        return true;
    }
    const uint64_t interval = sharedvideo::WriterIntervalUs(record);
    const uint64_t now = m_clock();
    const uint64_t repeatAt = m_expectedUs + interval;
    if (now >= repeatAt) {
        m_expectedUs = repeatAt;
        // Far behind (the stream was held up): keep the pace from now on.
        if (m_expectedUs + interval < now)
            m_expectedUs = now;
        m_silent = true;
        m_checkGapUs = kFirstCheckUs;
        *next = Next::Repeat;
        return true;
    }
    *waitUs = UntilNextLook(now, repeatAt, (sequence & 1u) != 0 && !stuck);
    return false;
}

uint64_t WriterFollower::UntilNextLook(uint64_t now, uint64_t repeatAt, bool midFrame)
{
    uint64_t at = repeatAt;
    if (midFrame) {
        at = now + kMidFrameCheckUs;
    } else if (now < m_expectedUs) {
        at = m_expectedUs;
    } else if (!m_silent) {
        // A late frame: looks at widening gaps, so a writer that stopped
        // costs a handful of wake-ups before its first repeat, not one a millisecond.
        at = now + m_checkGapUs;
        m_checkGapUs *= 2;
    }
    return std::min(at, repeatAt) - now;
}

void WriterFollower::Copied(const SharedFrameRecord* record, uint32_t sequence)
{
    // A repeat keeps the due time already moved on.
    if (m_delivered && sequence == m_lastSequence)
        return;
    // The next frame is due one interval after this one was published. The
    // published time is the writer's word: one further off than an interval
    // is not taken.
    const uint64_t interval = sharedvideo::WriterIntervalUs(record);
    const uint64_t now = m_clock();
    SharedFrameRecord snapshot{};
    const bool same = sharedvideo::SnapshotFrameRecord(record, &snapshot) && snapshot.sequence == sequence;
    const int64_t age =
        same ? sharedvideo::MicrosecondsBetween(snapshot.publishedUs, static_cast<uint32_t>(now)) : int64_t{0};
    m_expectedUs = now + interval - static_cast<uint64_t>(std::clamp<int64_t>(age, 0, static_cast<int64_t>(interval)));
    m_checkGapUs = kFirstCheckUs;
    m_silent = false;
    m_delivered = true;
    m_lastSequence = sequence;
}

void WriterFollower::Missed(const SharedFrameRecord* record, uint64_t intervalUs)
{
    m_lastSequence = sharedvideo::AcquireSequence(record);
    const uint64_t now = m_clock();
    // The next sample is a newer frame, or the picture again `intervalUs`
    // from now: a repeat comes a whole writer's interval after the due
    // time, so the due time is that much earlier (due an interval from
    // now, every miss cost two intervals and a stopped writer's clients
    // got half its rate).
    if (!m_delivered || now >= m_expectedUs) {
        const uint64_t writerUs = sharedvideo::WriterIntervalUs(record);
        m_expectedUs = now + (intervalUs > writerUs ? intervalUs - writerUs : 0);
    }
    m_checkGapUs = kFirstCheckUs;
    m_delivered = true;
}

} // namespace blockreader
