// The frame record: 16 bytes at the very start of a shared video block (the
// header bytes older readers never read) that tell a reader whether the frame
// at offset 48 is whole, when it was published and how often the writer
// publishes. A block without the record (an older writer) leaves these bytes
// zero; readers then copy as they always did.
//
// Protocol (one writer, any number of readers, no lock):
//   writer: sequence becomes odd, then the frame is written, then the
//           published time and interval, then sequence becomes even again;
//   reader: read sequence (even), copy the frame, read sequence again: the
//           copy is whole only when both reads are equal.
// The writer's stores go through interlocked exchanges (full barriers on x86
// and x64 alike); readers map the block read-only, so they cannot use
// interlocked operations and fence their plain loads with MemoryBarrier().
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/SharedVideoHeader.h"

#pragma pack(push, 1)
struct SharedFrameRecord
{
    uint8_t tag[3];       // "VFR": a frame record follows
    uint8_t version;      // layout of the fields below; this is version 1
    uint32_t sequence;    // odd while the frame is being written, even once whole
    uint32_t publishedUs; // low 32 bits of the microsecond clock when the frame was completed
    uint32_t intervalUs;  // the writer's frame interval; 0 = not known
};
#pragma pack(pop)

static_assert(sizeof(SharedFrameRecord) == sizeof(SharedVideoHeader::reserved0));
static_assert(offsetof(SharedVideoHeader, reserved0) == 0);
static_assert(offsetof(SharedFrameRecord, tag) == 0);
static_assert(offsetof(SharedFrameRecord, version) == 3);
static_assert(offsetof(SharedFrameRecord, sequence) == 4);
static_assert(offsetof(SharedFrameRecord, publishedUs) == 8);
static_assert(offsetof(SharedFrameRecord, intervalUs) == 12);

namespace sharedvideo {

inline constexpr uint8_t kFrameRecordTag[3] = {'V', 'F', 'R'};
inline constexpr uint8_t kFrameRecordVersion = 1;
// The interval readers assume when the record states none they can use.
inline constexpr uint32_t kFallbackIntervalUs = 40000;
inline constexpr uint32_t kMinIntervalUs = 4000;    // 250 frames a second
inline constexpr uint32_t kMaxIntervalUs = 1000000; // 1 frame a second

// Microseconds of the performance counter, the clock every process of the
// machine shares; 32 bits wrap every 71 minutes, so compare differences only.
inline uint32_t MicrosecondsNow()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER f{};
        return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : int64_t{0};
    }();
    if (frequency == 0)
        return static_cast<uint32_t>(uint64_t{GetTickCount()} * 1000);
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const int64_t seconds = now.QuadPart / frequency;
    const int64_t rest = now.QuadPart % frequency;
    return static_cast<uint32_t>(seconds * 1000000 + rest * 1000000 / frequency);
}

// Signed distance from `from` to `to` on the wrapping microsecond clock.
inline int32_t MicrosecondsBetween(uint32_t from, uint32_t to)
{
    return static_cast<int32_t>(to - from);
}

// An interval readers can pace by: 0 and absurd values become 40 ms.
inline uint32_t UsableIntervalUs(uint32_t intervalUs)
{
    return intervalUs >= kMinIntervalUs && intervalUs <= kMaxIntervalUs ? intervalUs : kFallbackIntervalUs;
}

inline SharedFrameRecord* FrameRecordOf(uint8_t* block)
{
    return reinterpret_cast<SharedFrameRecord*>(block);
}
inline const SharedFrameRecord* FrameRecordOf(const uint8_t* block)
{
    return reinterpret_cast<const SharedFrameRecord*>(block);
}

// ---- writer side (one writer per block) ----

// Stamps the tag and version, with sequence 0 (whole: the frame area holds
// the cleared frame) and the writer's interval.
inline void StartFrameRecord(SharedFrameRecord* record, uint32_t intervalUs)
{
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&record->sequence), 0);
    record->publishedUs = MicrosecondsNow();
    record->intervalUs = intervalUs;
    MemoryBarrier();
    std::memcpy(record->tag, kFrameRecordTag, sizeof kFrameRecordTag);
    record->version = kFrameRecordVersion;
    MemoryBarrier();
}

// Before the frame is written: the sequence turns odd. Returns the odd value.
inline uint32_t BeginFrameWrite(SharedFrameRecord* record)
{
    const uint32_t current = *reinterpret_cast<volatile uint32_t*>(&record->sequence);
    // Odd already (a write that never ended): skip to the next odd value, so
    // that no reader mistakes the coming frame for the one it began with.
    const uint32_t odd = (current & 1u) ? current + 2u : current + 1u;
    // The exchange is a full barrier: the odd sequence is visible before any
    // byte of the new frame.
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&record->sequence), static_cast<LONG>(odd));
    return odd;
}

// After the frame is written: publish time and interval, then the even
// sequence, which readers see only after every byte of the frame.
inline void EndFrameWrite(SharedFrameRecord* record, uint32_t oddSequence, uint32_t intervalUs)
{
    *reinterpret_cast<volatile uint32_t*>(&record->publishedUs) = MicrosecondsNow();
    *reinterpret_cast<volatile uint32_t*>(&record->intervalUs) = intervalUs;
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&record->sequence), static_cast<LONG>(oddSequence + 1));
}

// ---- reader side (read-only view) ----

inline bool HasFrameRecord(const SharedFrameRecord& record)
{
    return std::memcmp(record.tag, kFrameRecordTag, sizeof kFrameRecordTag) == 0 &&
           record.version == kFrameRecordVersion;
}

// The sequence as the writer last stored it; loads after it stay after it.
inline uint32_t AcquireSequence(const SharedFrameRecord* record)
{
    const uint32_t value = *reinterpret_cast<const volatile uint32_t*>(&record->sequence);
    MemoryBarrier();
    return value;
}

// The sequence again, after every load of the copy it guards.
inline uint32_t RecheckSequence(const SharedFrameRecord* record)
{
    MemoryBarrier();
    return *reinterpret_cast<const volatile uint32_t*>(&record->sequence);
}

// A consistent snapshot of the record's fields (without the frame).
inline bool SnapshotFrameRecord(const SharedFrameRecord* record, SharedFrameRecord* out)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = AcquireSequence(record);
        out->publishedUs = *reinterpret_cast<const volatile uint32_t*>(&record->publishedUs);
        out->intervalUs = *reinterpret_cast<const volatile uint32_t*>(&record->intervalUs);
        std::memcpy(out->tag, const_cast<const uint8_t*>(record->tag), sizeof out->tag);
        out->version = *reinterpret_cast<const volatile uint8_t*>(&record->version);
        if (RecheckSequence(record) == before && (before & 1u) == 0) {
            out->sequence = before;
            return true;
        }
    }
    return false;
}

enum class WholeCopy
{
    Whole,    // `out` holds the frame published under the returned sequence
    NotWhole, // the writer kept writing (or stopped half way) for the whole budget
};

// Copies the frame and keeps it only if no write began or ended during the
// copy, trying again while the writer makes progress. Gives up when the
// sequence has stood on one odd value for `stallUs` (a writer stopped half
// way through a frame) or, against a writer that overtakes every copy, after
// kOverallCopyLimit stall budgets. Sleeps a millisecond while the writer is
// mid-frame. A busy machine that keeps this thread from running for longer
// than the budget costs a retry, not the frame.
inline constexpr int kOverallCopyLimit = 2;

inline WholeCopy CopyWholeFrame(const SharedFrameRecord* record, const uint8_t* frame, uint8_t* out, size_t bytes,
                                uint32_t stallUs, uint32_t* sequence)
{
    const uint32_t start = MicrosecondsNow();
    uint32_t stallStart = start;
    uint32_t seen = AcquireSequence(record);
    for (;;) {
        const uint32_t before = AcquireSequence(record);
        if (before != seen) {
            seen = before;
            stallStart = MicrosecondsNow();
        }
        if ((before & 1u) == 0) {
            std::memcpy(out, frame, bytes);
            if (RecheckSequence(record) == before) {
                *sequence = before;
                return WholeCopy::Whole;
            }
        }
        const uint32_t now = MicrosecondsNow();
        const bool stalled = (before & 1u) && MicrosecondsBetween(stallStart, now) >= static_cast<int32_t>(stallUs);
        const bool tooLong = MicrosecondsBetween(start, now) >= static_cast<int32_t>(stallUs) * kOverallCopyLimit;
        if (stalled || tooLong)
            return WholeCopy::NotWhole;
        if (before & 1u)
            Sleep(1);
    }
}

} // namespace sharedvideo
