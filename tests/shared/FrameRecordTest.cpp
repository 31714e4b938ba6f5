// The frame record's protocol as a writer and its readers see it, without
// any reader around it: tag and version, the sequence through frames,
// restarts and wrap-around, snapshots, and values no writer should state.
#include "shared/FrameRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A zeroed 16-byte record in ordinary memory, reached through the same accessors that work on a
// block.
struct Record
{
    uint8_t bytes[16] = {};
    SharedFrameRecord* Get() { return sharedvideo::FrameRecordOf(bytes); }
    uint32_t Sequence() { return sharedvideo::AcquireSequence(Get()); }
    // Stores the value directly, outside the begin and end protocol, so a case can start from any
    // sequence.
    void SetSequence(uint32_t value) { sharedvideo::SequenceOf(Get()).store(value); }
};

TEST(FrameRecord, SequenceThroughStartsFramesRestartsAndWrapAround)
{
    struct Case
    {
        const char* what;
        uint32_t before;  // the sequence the writer finds
        uint32_t writing; // odd, while it writes
        uint32_t whole;   // even, once the frame is whole
    };
    // Beginning a write moves to the next odd value, 4 to 5 but 7 to 9, so the number always
    // changes even after an abandoned write. Ending adds one more. Arithmetic is modulo 2^32:
    // 0xFFFFFFFF plus 2 gives 1, then 2.
    const Case cases[] = {
        {"first frame of a new block", 1, 3, 4},
        {"a whole frame, then the next", 4, 5, 6},
        {"a write that never ended is skipped", 7, 9, 10},
        {"wrap-around from the largest even value", 0xFFFFFFFE, 0xFFFFFFFF, 0},
        {"wrap-around from the largest odd value", 0xFFFFFFFF, 1, 2},
        {"a writer restarting from zero", 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record record;
        // Has to come before SetSequence, since starting a record sets a sequence of its own.
        sharedvideo::StartFrameRecord(record.Get(), 40000);
        record.SetSequence(c.before);
        EXPECT_EQ(sharedvideo::BeginFrameWrite(record.Get()), c.writing);
        EXPECT_EQ(record.Sequence(), c.writing);
        // An interval other than the 40000 given at the start shows that ending a frame stores the
        // new one.
        sharedvideo::EndFrameWrite(record.Get(), c.writing, 20000);
        EXPECT_EQ(record.Sequence(), c.whole);
        EXPECT_EQ(record.Get()->intervalUs, 20000u);
    }
}

TEST(FrameRecord, NewRecordStatesNoFrameYet)
{
    Record record;
    EXPECT_FALSE(sharedvideo::HasFrameRecord(*record.Get()));
    sharedvideo::StartFrameRecord(record.Get(), 33333);
    EXPECT_TRUE(sharedvideo::HasFrameRecord(*record.Get()));
    // Compares bytes in memory order: three tag letters, then the version.
    EXPECT_EQ(std::memcmp(record.bytes, "VFR\x01", 4), 0);
    EXPECT_EQ(record.Sequence() & 1u, 1u) << "odd: the cleared frame is no frame";
    SharedFrameRecord snapshot{};
    EXPECT_FALSE(sharedvideo::SnapshotFrameRecord(record.Get(), &snapshot)) << "no snapshot of a frame being written";
    // The record is already odd here, so this moves on to the next odd value; ending the frame
    // makes it even, and only then does a snapshot succeed.
    const uint32_t odd = sharedvideo::BeginFrameWrite(record.Get());
    sharedvideo::EndFrameWrite(record.Get(), odd, 33333);
    ASSERT_TRUE(sharedvideo::SnapshotFrameRecord(record.Get(), &snapshot));
    EXPECT_EQ(snapshot.sequence, odd + 1);
    EXPECT_EQ(snapshot.intervalUs, 33333u);
}

TEST(FrameRecord, ForeignBytesAreNoRecordAndAbsurdIntervalsAreNotPacedBy)
{
    struct Tag
    {
        const char* what;
        uint8_t bytes[4];
        bool record;
    };
    const Tag tags[] = {
        {"zero (an older writer)", {0, 0, 0, 0}, false},
        {"another tag", {'V', 'F', 'S', 1}, false},
        {"a later version", {'V', 'F', 'R', 2}, false},
        {"version 1", {'V', 'F', 'R', 1}, true},
    };
    for (const Tag& t : tags) {
        Record record;
        // The other twelve bytes stay zero, so the answer depends on the tag and version alone.
        std::memcpy(record.bytes, t.bytes, 4);
        EXPECT_EQ(sharedvideo::HasFrameRecord(*record.Get()), t.record) << t.what;
    }

    struct Interval
    {
        uint32_t stated, usable;
    };
    // Intervals from 4000 to 1000000 microseconds, both ends included, are used as stated;
    // anything outside falls back to 40000. The pairs 3999 and 4000, 1000000 and 1000001 pin both
    // edges.
    const Interval intervals[] = {{0, 40000},     {1, 40000},         {3999, 40000},    {4000, 4000},
                                  {16667, 16667}, {1000000, 1000000}, {1000001, 40000}, {0xFFFFFFFF, 40000}};
    for (const Interval& i : intervals)
        EXPECT_EQ(sharedvideo::UsableIntervalUs(i.stated), i.usable) << i.stated;
}

TEST(FrameRecord, ClockDifferencesSurviveTheWrap)
{
    // The low 32 bits of the clock wrap, so the difference is taken modulo 2^32 and read as
    // signed: 0x100 up to the wrap plus 0x100 after it is 0x200. The sign is right only for times
    // less than 2^31 microseconds apart, about 35 minutes.
    EXPECT_EQ(sharedvideo::MicrosecondsBetween(0xFFFFFF00u, 0x00000100u), 0x200);
    EXPECT_EQ(sharedvideo::MicrosecondsBetween(0x00000100u, 0xFFFFFF00u), -0x200);
    const uint64_t a = sharedvideo::ClockMicroseconds();
    const uint64_t b = sharedvideo::ClockMicroseconds();
    EXPECT_GE(b, a) << "the 64-bit clock never goes back";
}

} // namespace
