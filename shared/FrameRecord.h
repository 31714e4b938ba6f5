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
// The order is stated with C++ atomics and fences on the record's words (a
// release fence after the odd store, a release store of the even one; an
// acquire load before the copy, an acquire fence after it), so it holds for
// any compiler and optimisation, not only for x86's strong ordering. Readers
// map the block read-only: their atomic accesses are plain loads.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "shared/Clock.h"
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

// The shared clock's low 32 bits, as the record carries it; they wrap every
// 71 minutes, so compare differences only.
inline uint32_t MicrosecondsNow()
{
    return static_cast<uint32_t>(ClockMicroseconds());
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

// The record's 32-bit words as atomics. A read-only view is only ever
// loaded from, which an atomic load of an aligned word does with a plain
// read (the views are page-aligned, the words at offsets 4, 8 and 12).
inline std::atomic_ref<uint32_t> RecordWord(const SharedFrameRecord* record, std::size_t offset)
{
    auto* bytes = reinterpret_cast<uint8_t*>(const_cast<SharedFrameRecord*>(record));
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(bytes + offset));
}
inline std::atomic_ref<uint32_t> SequenceOf(const SharedFrameRecord* record)
{
    return RecordWord(record, offsetof(SharedFrameRecord, sequence));
}

// ---- writer side (one writer per block) ----

// Stamps the tag and version with an odd sequence: the block holds no
// frame yet (its frame area is cleared), so readers show their fallback
// picture until the writer's first EndFrameWrite.
inline void StartFrameRecord(SharedFrameRecord* record, uint32_t intervalUs)
{
    SequenceOf(record).store(1, std::memory_order_relaxed);
    RecordWord(record, offsetof(SharedFrameRecord, publishedUs)).store(MicrosecondsNow(), std::memory_order_relaxed);
    RecordWord(record, offsetof(SharedFrameRecord, intervalUs)).store(intervalUs, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(record->tag, kFrameRecordTag, sizeof kFrameRecordTag);
    record->version = kFrameRecordVersion;
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Before the frame is written: the sequence turns odd. Returns the odd value.
inline uint32_t BeginFrameWrite(SharedFrameRecord* record)
{
    const uint32_t current = SequenceOf(record).load(std::memory_order_relaxed);
    // Odd already (a write that never ended, or a block with no frame yet):
    // skip to the next odd value, so that no reader mistakes the coming
    // frame for the one it began with.
    const uint32_t odd = (current & 1u) ? current + 2u : current + 1u;
    SequenceOf(record).store(odd, std::memory_order_relaxed);
    // No store of the new frame may become visible before the odd sequence.
    std::atomic_thread_fence(std::memory_order_release);
    return odd;
}

// After the frame is written: publish time and interval, then the even
// sequence, which readers see only after every byte of the frame.
inline void EndFrameWrite(SharedFrameRecord* record, uint32_t oddSequence, uint32_t intervalUs)
{
    RecordWord(record, offsetof(SharedFrameRecord, publishedUs)).store(MicrosecondsNow(), std::memory_order_relaxed);
    RecordWord(record, offsetof(SharedFrameRecord, intervalUs)).store(intervalUs, std::memory_order_relaxed);
    SequenceOf(record).store(oddSequence + 1, std::memory_order_release);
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
    return SequenceOf(record).load(std::memory_order_acquire);
}

// The sequence again, after every load of the copy it guards.
inline uint32_t RecheckSequence(const SharedFrameRecord* record)
{
    std::atomic_thread_fence(std::memory_order_acquire);
    return SequenceOf(record).load(std::memory_order_relaxed);
}

// The writer's frame interval as its record states it now, fit to pace by
// (40 ms when unknown); the writer may store a new one at any time.
inline uint32_t WriterIntervalUs(const SharedFrameRecord* record)
{
    return UsableIntervalUs(
        RecordWord(record, offsetof(SharedFrameRecord, intervalUs)).load(std::memory_order_relaxed));
}

// A consistent snapshot of the record's fields (without the frame).
inline bool SnapshotFrameRecord(const SharedFrameRecord* record, SharedFrameRecord* out)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = AcquireSequence(record);
        out->publishedUs = RecordWord(record, offsetof(SharedFrameRecord, publishedUs)).load(std::memory_order_relaxed);
        out->intervalUs = RecordWord(record, offsetof(SharedFrameRecord, intervalUs)).load(std::memory_order_relaxed);
        std::memcpy(out->tag, record->tag, sizeof out->tag);
        out->version = record->version;
        if (RecheckSequence(record) == before && (before & 1u) == 0) {
            out->sequence = before;
            return true;
        }
    }
    return false;
}

} // namespace sharedvideo
