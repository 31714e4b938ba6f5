#include "reader/WholeFrameCopy.h"

#include "reader/StreamingCopy.h"

namespace blockreader {

namespace {

// A millisecond's pause; true when the stream is stopping.
bool PauseInterrupted(HANDLE interrupt)
{
    if (!interrupt) {
        Sleep(1);
        return false;
    }
    return WaitForSingleObject(interrupt, 1) == WAIT_OBJECT_0;
}

} // namespace

void FrameCopier::Reset()
{
    m_stuck = false;
    m_stalling = false;
}

CopyResult FrameCopier::Copy(const uint8_t* block, const FrameFormat& connected, uint8_t* out, size_t bytes,
                             HANDLE interrupt, uint32_t* sequence)
{
    const SharedFrameRecord* record = sharedvideo::FrameRecordOf(block);
    const uint8_t* frame = block + sharedvideo::kFrameOffset;
    // Overtaken copies that count against the writer, and when the first
    // copy of this sample began.
    int copies = 0;
    bool copying = false;
    uint64_t firstCopyUs = 0;
    bool waiting = false;
    uint64_t waitStart = 0;
    int oddValuesSeen = 0;
    for (;;) {
        const uint32_t before = sharedvideo::AcquireSequence(record);
        if (before & 1u) {
            if (IsStuckAt(before))
                return CopyResult::Stuck;
            // The clock, then the sequence again: what the clock says is
            // judged by a sequence read after it, so a reader kept from
            // running between two reads never calls a writer that has long
            // finished stuck.
            const uint64_t now = m_clock();
            const uint32_t after = sharedvideo::AcquireSequence(record);
            if (!waiting) {
                waiting = true;
                waitStart = now;
            }
            if (after != before) {
                // A writer moving on, but mid-frame whenever we look (one
                // writing back to back, or a hostile one), gets one budget
                // per sample, not the reader's thread.
                if ((after & 1u) == 0)
                    continue;
                if (++oddValuesSeen >= kMaxCopies && now - waitStart >= kStallBudgetUs)
                    return CopyResult::NotWhole;
                if (PauseInterrupted(interrupt))
                    return CopyResult::Interrupted;
                continue;
            }
            if (!m_stalling || m_stallSequence != before) {
                m_stalling = true;
                m_stallSequence = before;
                m_stallStartUs = now;
            } else if (now - m_stallStartUs >= kStallBudgetUs) {
                m_stuck = true;
                m_stuckSequence = before;
                return CopyResult::Stuck;
            }
            if (PauseInterrupted(interrupt))
                return CopyResult::Interrupted;
            continue;
        }
        m_stuck = false;
        m_stalling = false;
        const uint64_t copyStartUs = m_clock();
        if (!copying) {
            copying = true;
            firstCopyUs = copyStartUs;
        }
        // Inside the window: a header rewritten since `before` (a writer
        // reopening in another format) fails the re-check below, so the
        // format and the frame are judged under one sequence.
        const bool sameFormat = LiveFormatIs(block, connected);
        if (sameFormat)
            CopyFrame(out, frame, bytes);
        if (sharedvideo::RecheckSequence(record) == before) {
            if (!sameFormat)
                return CopyResult::FormatChanged;
            *sequence = before;
            return CopyResult::Whole;
        }
        // Overtaken. A copy that took a quarter of the writer's interval or
        // more was the reader kept from running (a loaded machine), not a
        // writer too fast for it: a writer at its own pace overtakes such a
        // copy often, and the next try most likely succeeds. Only quick
        // copies count towards the limit, and all of them together get one
        // stall budget.
        const uint64_t copyEndUs = m_clock();
        if ((copyEndUs - copyStartUs) * 4 < sharedvideo::WriterIntervalUs(record))
            ++copies;
        if (copies >= kMaxCopies || copyEndUs - firstCopyUs >= kStallBudgetUs)
            return CopyResult::NotWhole;
        if (PauseInterrupted(interrupt))
            return CopyResult::Interrupted;
    }
}

} // namespace blockreader
