// Copying the frame out of a block whose writer keeps a frame record
// (shared/FrameRecord.h): a copy is kept only when no write began or ended
// during it and the live header still states the client's format; a writer
// that stopped half way through a frame is recognised, once, and not waited
// for again.
#pragma once

#include <windows.h>

#include "reader/FrameFormat.h"
#include "shared/FrameRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace blockreader {

enum class CopyResult
{
    Whole,         // `out` holds the frame published under the returned sequence
    NotWhole,      // the writer overtook every quick copy, or was mid-frame (moving on) a whole budget long
    Stuck,         // the writer stopped half way through this frame
    FormatChanged, // the live header no longer states the client's format
    Interrupted,   // the stream is stopping
};

class FrameCopier
{
public:
    // How long the sequence may stand on one odd value before the writer
    // counts as stopped mid-frame: a writer process the machine keeps from
    // running for a while must not look like a dead one.
    static constexpr uint64_t kStallBudgetUs = 500000;
    // Copies tried per sample against a writer that overtakes each one: a
    // writer that flips its sequence for ever costs this many copies, not
    // a core. A copy that took a quarter of the writer's interval or more
    // does not count (the reader was kept from running meanwhile); the
    // tries of one sample end after the stall budget all the same.
    static constexpr int kMaxCopies = 3;

    using Clock = std::function<uint64_t()>;
    explicit FrameCopier(Clock clock = sharedvideo::ClockMicroseconds) : m_clock(std::move(clock)) {}

    // A new stream: nothing known about the writer.
    void Reset();

    // Copies `bytes` of the frame behind `block`'s header into `out`. While
    // the writer is mid-frame it waits in steps of a millisecond on
    // `interrupt` (which ends the wait: Interrupted).
    CopyResult Copy(const uint8_t* block, const FrameFormat& connected, uint8_t* out, size_t bytes, HANDLE interrupt,
                    uint32_t* sequence);

    // The writer stopped half way through the frame `sequence` stands for.
    bool IsStuckAt(uint32_t sequence) const { return m_stuck && sequence == m_stuckSequence; }

private:
    Clock m_clock;
    bool m_stuck = false;
    uint32_t m_stuckSequence = 0;
    bool m_stalling = false; // an odd value is being watched...
    uint32_t m_stallSequence = 0;
    uint64_t m_stallStartUs = 0; // ...since this time
};

} // namespace blockreader
