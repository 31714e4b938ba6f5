// When a reader delivers its next sample: at a fixed interval of its own,
// or right after each frame its writer publishes (following the writer's
// frame record). Due times are 64-bit microseconds of the shared clock, so
// no pause, however long, wraps them.
#pragma once

#include <windows.h>

#include "reader/WholeFrameCopy.h"
#include "shared/FrameRecord.h"

#include <cstdint>

namespace blockreader {

// The interval a reader offers for a block whose header snapshot is
// `header`: the writer's (0 and absurd values count as 40 ms), or 0 when
// the writer keeps no frame record.
uint32_t OfferedIntervalUs(const SharedVideoHeader& header);

// A client's rate (100-ns units) matches the offered one: equal within 2 %,
// since a writer that measures its own rate may have moved it slightly
// between the client's look at the offer and its connection.
bool MatchesOfferedInterval(int64_t asked, int64_t offered);

// One sample every interval (the interval may change from sample to sample).
class FixedPacer
{
public:
    void Start(uint64_t nowUs) { m_dueUs = nowUs; }
    // After a sample: the wait before the next one (never longer than an
    // interval). A stream more than an interval behind starts again from
    // now instead of sending the missed samples in a burst.
    uint64_t Advance(uint64_t intervalUs, uint64_t nowUs);

private:
    uint64_t m_dueUs = 0;
};

// One sample per published frame, each right after it is published; the
// last frame again when the next is a whole interval overdue (a writer that
// stopped or missed one keeps its pace; a merely late frame is waited for).
// The writer gives no signal, so the follower sleeps until the next frame is
// due (published time plus interval), then looks again at widening gaps; a
// writer that has missed a whole interval is looked at only at the repeat
// pace until it publishes again.
class WriterFollower
{
public:
    enum class Next
    {
        NewFrame, // a frame newer than the last one copied is there (or none was copied yet)
        Repeat,   // the next frame is a whole interval overdue
        Interrupted,
    };

    // The first look after a due time that found no frame comes this long
    // after it; each further one twice as long after the one before.
    static constexpr uint64_t kFirstCheckUs = 1000;
    // While the writer is mid-frame (a frame takes about a millisecond to write).
    static constexpr uint64_t kMidFrameCheckUs = 1000;

    explicit WriterFollower(FrameCopier::Clock clock = sharedvideo::ClockMicroseconds) : m_clock(std::move(clock)) {}

    void Reset()
    {
        m_delivered = false;
        m_silent = false;
        m_checkGapUs = kFirstCheckUs;
    }
    // One look at the record; otherwise the caller sleeps `waitUs` (never
    // 0) and looks again.
    bool Look(const SharedFrameRecord* record, const FrameCopier& copier, Next* next, uint64_t* waitUs);
    // A whole frame with this sequence was copied.
    void Copied(const SharedFrameRecord* record, uint32_t sequence);
    // No whole frame could be copied: wait for one newer than what the block
    // holds now, at `intervalUs`'s pace rather than spin.
    void Missed(const SharedFrameRecord* record, uint64_t intervalUs);

private:
    // The sleep before the next look, when no frame is there at `now`.
    uint64_t UntilNextLook(uint64_t now, uint64_t repeatAt, bool midFrame);

    FrameCopier::Clock m_clock;
    bool m_delivered = false;              // a sample was filled since the stream started
    uint32_t m_lastSequence = 0;           // of the last frame copied whole
    uint64_t m_expectedUs = 0;             // when the writer's next frame is due
    uint64_t m_checkGapUs = kFirstCheckUs; // to the next look once it is overdue
    bool m_silent = false;                 // the writer missed a whole interval and has not published since
};

} // namespace blockreader
