// Whole, fresh frames from a writer that keeps a frame record in the block
// (shared/FrameRecord.h): a copy is kept only when no write overlapped it, and
// a connection that follows the writer takes each new frame right after it
// is published, one sample per frame. Without a record the pin copies and
// paces as it always did.
#include "camera/SharedClientStream.h"

#include "camera/ClockMilliseconds.h"

#include <algorithm>
#include <cstring>

namespace tamsel {

using sharedvideo::AcquireSequence;
using sharedvideo::FrameRecordOf;
using sharedvideo::HasFrameRecord;
using sharedvideo::MicrosecondsBetween;
using sharedvideo::MicrosecondsNow;
using sharedvideo::UsableIntervalUs;

bool CSharedClientStream::HasRecordedInterval()
{
    CAutoLock lock(&m_streamLock);
    return HasFrameRecord(*FrameRecordOf(m_header.reserved0));
}

REFERENCE_TIME CSharedClientStream::DeliveryInterval()
{
    CAutoLock lock(&m_streamLock);
    const SharedFrameRecord& record = *FrameRecordOf(m_header.reserved0);
    if (!HasFrameRecord(record))
        return DefaultInterval();
    return static_cast<REFERENCE_TIME>(UsableIntervalUs(record.intervalUs)) * 10;
}

bool CSharedClientStream::FollowsWriter()
{
    CAutoLock lock(&m_streamLock);
    return m_followWriter;
}

bool CSharedClientStream::WriterRecordLive()
{
    return m_view && HasFrameRecord(*FrameRecordOf(m_view.data()));
}

CSharedClientStream::FrameCopy CSharedClientStream::CopyFrame(BYTE* buffer, DWORD bufferSize)
{
    // The header copy is frozen while streaming; a view shorter than the
    // stated frame is never read past its end, and a writer that has since
    // published another format gets no copy: its frame would be laid out
    // for a type this connection does not have.
    if (!m_view || bufferSize != m_header.frameSize ||
        sharedvideo::kFrameOffset + static_cast<uint64_t>(m_header.frameSize) > m_view.length() ||
        !LiveFormatUnchanged())
        return FrameCopy::NoFrame;
    const uint8_t* frame = m_view.data() + sharedvideo::kFrameOffset;
    const SharedFrameRecord* record = FrameRecordOf(m_view.data());
    if (!HasFrameRecord(*record)) {
        // An older writer: whatever the frame area holds, as always.
        std::memcpy(buffer, frame, m_header.frameSize);
        return FrameCopy::Copied;
    }
    // A writer that stopped half way through a frame (killed while writing)
    // leaves the sequence odd for good: once the budget was spent on it, the
    // same odd value is not waited for again.
    const uint32_t now = AcquireSequence(record);
    if (m_stuck && now == m_stuckSequence)
        return FrameCopy::NotWhole;
    uint32_t sequence = 0;
    if (sharedvideo::CopyWholeFrame(record, frame, buffer, m_header.frameSize, kWholeCopyBudgetUs, &sequence) ==
        sharedvideo::WholeCopy::Whole) {
        m_stuck = false;
        // A new frame: the next is due one interval after it was published
        // (a repeat keeps the due time already moved on). The published time
        // is the writer's word: one further off than an interval is not taken.
        if (!m_delivered || sequence != m_lastSequence) {
            const uint32_t interval = UsableIntervalUs(record->intervalUs);
            const uint32_t nowUs = MicrosecondsNow();
            SharedFrameRecord snapshot{};
            const bool same = sharedvideo::SnapshotFrameRecord(record, &snapshot) && snapshot.sequence == sequence;
            const int32_t age = same ? MicrosecondsBetween(snapshot.publishedUs, nowUs) : 0;
            m_expectedUs =
                nowUs + interval - static_cast<uint32_t>(std::clamp<int32_t>(age, 0, static_cast<int32_t>(interval)));
        }
        m_delivered = true;
        m_lastSequence = sequence;
        return FrameCopy::Copied;
    }
    const uint32_t last = AcquireSequence(record);
    m_stuck = (last & 1u) != 0;
    m_stuckSequence = last;
    return FrameCopy::NotWhole;
}

// Returns once the writer has published a frame newer than the last one
// copied, or when its next frame is a whole interval overdue (a writer that
// stopped, or missed a frame: the last frame is delivered again, at the
// writer's pace; a merely late frame is waited for, not repeated). Never
// holds the stream lock while it sleeps, so Stop is not kept waiting.
void CSharedClientStream::WaitForNewFrame()
{
    for (;;) {
        DWORD sleepMs = 1;
        {
            CAutoLock lock(&m_streamLock);
            if (!WriterRecordLive() || !m_delivered)
                return;
            const SharedFrameRecord* record = FrameRecordOf(m_view.data());
            const uint32_t sequence = AcquireSequence(record);
            const bool stuck = m_stuck && sequence == m_stuckSequence;
            if (sequence != m_lastSequence && !stuck && (sequence & 1u) == 0)
                return;
            const uint32_t interval = UsableIntervalUs(record->intervalUs);
            const uint32_t now = MicrosecondsNow();
            if (MicrosecondsBetween(now, m_expectedUs + interval) <= 0) {
                m_expectedUs += interval;
                return;
            }
            // Until the frame is due, sleep; from then on (or while it is
            // being written) look every millisecond.
            const int32_t untilDue = MicrosecondsBetween(now, m_expectedUs);
            if ((sequence & 1u) == 0 && untilDue > 1000)
                sleepMs = static_cast<DWORD>(std::min<int32_t>(untilDue, static_cast<int32_t>(interval)) / 1000);
        }
        Sleep(sleepMs);
    }
}

// A connection that follows the writer: wait for its next frame, copy it,
// stamp the sample with the connection's interval. No pacing of its own: the
// writer's publications are the pace. False when the block has no live
// record (or no frame fits the sample): the caller fills and paces as always.
bool CSharedClientStream::FillFromWriter(IMediaSample* sample, BYTE* buffer, DWORD bufferSize)
{
    REFERENCE_TIME interval = 0;
    {
        CAutoLock lock(&m_streamLock);
        if (!m_followWriter || !buffer || bufferSize != m_header.frameSize || !WriterRecordLive())
            return false;
        interval = m_followInterval;
    }
    WaitForNewFrame();
    FrameCopy copy = FrameCopy::NoFrame;
    {
        CAutoLock lock(&m_streamLock);
        copy = CopyFrame(buffer, bufferSize);
    }
    // Never a frame known to be torn: the fallback picture instead.
    if (copy != FrameCopy::Copied)
        DrawFallback(buffer, bufferSize);

    CAutoLock lock(&m_streamLock);
    REFERENCE_TIME start = m_sampleTime;
    m_sampleTime += interval;
    REFERENCE_TIME stop = m_sampleTime;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    // Should the writer's record go, the stream's own pacing starts from now.
    m_nextDue = ClockMilliseconds();
    // No whole frame (none fits the sample, or the writer stopped half way
    // through one): wait for a newer one than what the block holds now, and
    // keep the writer's pace meanwhile rather than spin.
    if (copy != FrameCopy::Copied) {
        if (m_view)
            m_lastSequence = AcquireSequence(FrameRecordOf(m_view.data()));
        const uint32_t now = MicrosecondsNow();
        if (!m_delivered || MicrosecondsBetween(now, m_expectedUs) <= 0)
            m_expectedUs = now + static_cast<uint32_t>(interval / 10);
        m_delivered = true;
    }
    return true;
}

} // namespace tamsel
