// When samples go out: the fixed pace over long pauses, following a
// writer's record, and the offered rate a client may connect with.
#include "reader/Pacer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using blockreader::FixedPacer;
using blockreader::WriterFollower;

namespace {

constexpr uint64_t kMinute = 60ull * 1000000;

// Due times are 64-bit: no pause, however long, stalls the stream (a
// 32-bit microsecond due time wraps after 71 minutes) or makes it send the
// samples it missed in a burst.
TEST(FixedPacer, LongPausesNeitherStallNorBurst)
{
    const uint64_t pauses[] = {0, 40000, 5 * kMinute, 36 * kMinute, 50 * kMinute, 72 * kMinute, 600 * kMinute};
    for (uint64_t pause : pauses) {
        SCOPED_TRACE(pause);
        FixedPacer pacer;
        uint64_t now = 0xFFFF0000ull; // near a 32-bit wrap of the microsecond clock
        pacer.Start(now);
        EXPECT_EQ(pacer.Advance(40000, now), 40000u);
        now += 40000 + pause;
        const uint64_t first = pacer.Advance(40000, now);
        EXPECT_LE(first, 40000u) << "never more than an interval";
        now += first;
        // After the pause the next samples keep the pace: each waits.
        for (int i = 0; i < 3; ++i) {
            const uint64_t wait = pacer.Advance(40000, now);
            EXPECT_GE(wait, pause >= 80000 ? 40000u : 0u) << i;
            now += wait;
        }
    }
}

struct Record
{
    uint8_t bytes[16] = {};
    SharedFrameRecord* Get() { return sharedvideo::FrameRecordOf(bytes); }
    Record(uint32_t intervalUs, uint64_t now)
    {
        sharedvideo::StartFrameRecord(Get(), intervalUs);
        Publish(now);
    }
    // A frame published at `now` (the record keeps the clock's low 32 bits).
    void Publish(uint64_t now) { EndWrite(sharedvideo::BeginFrameWrite(Get()), now); }
    void EndWrite(uint32_t odd, uint64_t now)
    {
        sharedvideo::EndFrameWrite(Get(), odd, Get()->intervalUs);
        sharedvideo::RecordWord(Get(), offsetof(SharedFrameRecord, publishedUs)).store(static_cast<uint32_t>(now));
    }
};

// A reader following a writer on a clock the test moves (`now`).
struct Following
{
    Following(uint64_t intervalUs, uint64_t start) : now(start), record(static_cast<uint32_t>(intervalUs), start) {}
    uint64_t now;
    WriterFollower follower{[this] { return now; }};
    Record record;
    blockreader::FrameCopier copier;
    WriterFollower::Next next{};
    uint64_t waitUs = 0;
};

// A reader's first sample: the follower looks and copies the frame there is.
void TakeFirstFrame(Following& f)
{
    ASSERT_TRUE(f.follower.Look(f.record.Get(), f.copier, &f.next, &f.waitUs));
    f.follower.Copied(f.record.Get(), sharedvideo::AcquireSequence(f.record.Get()));
}

TEST(WriterFollower, NewFramesAtOnceRepeatsAWholeIntervalLateAfterAnyPause)
{
    struct Case
    {
        const char* what;
        uint64_t elapsed;    // since the last frame was copied
        bool publishedAgain; // the writer published a newer frame
        WriterFollower::Next next;
    };
    const Case cases[] = {
        {"a newer frame goes out at once", 1000, true, WriterFollower::Next::NewFrame},
        {"before it is due: wait", 20000, false, WriterFollower::Next(-1)},
        {"late, but not a whole interval: wait", 70000, false, WriterFollower::Next(-1)},
        {"a whole interval overdue: repeat", 81000, false, WriterFollower::Next::Repeat},
        {"after 40 minutes stopped: repeat at once", 40 * kMinute, false, WriterFollower::Next::Repeat},
        {"after 80 minutes stopped: repeat at once", 80 * kMinute, false, WriterFollower::Next::Repeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Following f(40000, 0xFFFFFFFFull - 10000);
        auto& [now, follower, record, copier, next, waitUs] = f;
        ASSERT_NO_FATAL_FAILURE(TakeFirstFrame(f));
        now += c.elapsed;
        if (c.publishedAgain)
            record.Publish(now);
        const bool answered = follower.Look(record.Get(), copier, &next, &waitUs);
        EXPECT_EQ(answered, c.next != WriterFollower::Next(-1));
        if (answered) {
            EXPECT_EQ(next, c.next);
        } else {
            EXPECT_GE(waitUs, 1u);
            EXPECT_LE(waitUs, 40000u);
        }
    }
}

// The writer gives no signal: the follower sleeps until the frame is due,
// then looks at widening gaps, and once the writer has missed a whole
// interval it wakes only at the repeat pace. Wake-ups are counted on a
// simulated clock, so nothing here depends on the machine's timing.
TEST(WriterFollower, SleepsUntilTheFrameIsDueThenLooksAtWideningGaps)
{
    constexpr uint64_t kNever = ~0ull;
    struct Case
    {
        const char* what;
        uint64_t intervalUs;
        uint64_t publishAfterUs; // the writer's next frame, after the last one
        bool midFrameAtDue;      // the writer is writing it when it is due
        uint64_t firstWaitUs;    // the first sleep, just after the last frame was copied
        int maxWakes;            // before the answer
        uint64_t maxLatenessUs;  // of a new frame's delivery after its publication
        WriterFollower::Next next;
    };
    const Case cases[] = {
        {"on time: one sleep aimed at the due time", 16667, 16667, false, 16667, 1, 0, WriterFollower::Next::NewFrame},
        {"early: seen at the due time", 40000, 30000, false, 40000, 1, 10000, WriterFollower::Next::NewFrame},
        {"3 ms late: seen within the widening looks", 16667, 19667, false, 16667, 3, 3000,
         WriterFollower::Next::NewFrame},
        {"mid-frame at the due time: looked at again a millisecond later", 40000, 40500, true, 40000, 2, 1000,
         WriterFollower::Next::NewFrame},
        {"stopped: a handful of looks, then the repeat", 16667, kNever, false, 16667, 7, 0,
         WriterFollower::Next::Repeat},
        {"stopped at 25 frames/s: a handful of looks, then the repeat", 40000, kNever, false, 40000, 8, 0,
         WriterFollower::Next::Repeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t start = 0xFFFFFFFFull - 5000; // across a 32-bit wrap of the published time
        Following f(c.intervalUs, start);
        auto& [now, follower, record, copier, next, waitUs] = f;
        ASSERT_NO_FATAL_FAILURE(TakeFirstFrame(f));

        const uint64_t publishAt = c.publishAfterUs == kNever ? kNever : start + c.publishAfterUs;
        const uint64_t dueAt = start + c.intervalUs;
        bool published = false;
        uint32_t writing = 0; // the odd sequence of a write begun at the due time
        int wakes = 0;
        for (;;) {
            if (c.midFrameAtDue && !writing && now >= dueAt)
                writing = sharedvideo::BeginFrameWrite(record.Get());
            if (!published && now >= publishAt) {
                published = true;
                if (writing)
                    record.EndWrite(writing, publishAt);
                else
                    record.Publish(publishAt);
            }
            if (follower.Look(record.Get(), copier, &next, &waitUs))
                break;
            ASSERT_GT(waitUs, 0u) << "a look that found nothing never spins";
            if (wakes == 0) {
                EXPECT_EQ(waitUs, c.firstWaitUs);
            }
            ASSERT_LT(++wakes, 100);
            now += waitUs;
        }
        EXPECT_EQ(next, c.next);
        EXPECT_LE(wakes, c.maxWakes);
        if (c.next == WriterFollower::Next::NewFrame) {
            EXPECT_LE(now - publishAt, c.maxLatenessUs);
        }
        if (c.next != WriterFollower::Next::Repeat)
            continue;
        // Still silent: one wake-up per repeat from now on.
        for (int repeat = 0; repeat < 5; ++repeat) {
            SCOPED_TRACE(repeat);
            follower.Copied(record.Get(), sharedvideo::AcquireSequence(record.Get()));
            ASSERT_FALSE(follower.Look(record.Get(), copier, &next, &waitUs));
            EXPECT_EQ(waitUs, c.intervalUs);
            now += waitUs;
            ASSERT_TRUE(follower.Look(record.Get(), copier, &next, &waitUs));
            EXPECT_EQ(next, WriterFollower::Next::Repeat);
        }
    }
}

// Whatever the writer does after its last frame, the follower keeps its
// pace: one sample an interval, whether each sample repeats the frame or
// finds none it may give (the fallback picture). Simulated clock, as above.
TEST(WriterFollower, KeepsThePaceWhateverTheWriterDoesAfterItsLastFrame)
{
    enum class Writer
    {
        StopsLeavingItsFrame, // the frame repeats
        StopsMarkingItGone,   // the frame size becomes 0: no frame to give
        KilledMidFrame,       // the sequence stays odd: no whole frame
        ChangesFormat,        // the frame is not of the client's format
    };
    struct Case
    {
        const char* what;
        Writer writer;
        uint64_t intervalUs;
    };
    const Case cases[] = {
        {"stopped, its last frame kept", Writer::StopsLeavingItsFrame, 33333},
        {"stopped, its frame marked gone", Writer::StopsMarkingItGone, 33333},
        {"killed in the middle of a frame", Writer::KilledMidFrame, 33333},
        {"another format published", Writer::ChangesFormat, 33333},
        {"stopped at 25 frames/s, its frame marked gone", Writer::StopsMarkingItGone, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Following f(c.intervalUs, 0xFFFFFFFFull - 5000);
        auto& [now, follower, record, copier, next, waitUs] = f;
        ASSERT_NO_FATAL_FAILURE(TakeFirstFrame(f));
        if (c.writer == Writer::KilledMidFrame)
            sharedvideo::BeginFrameWrite(record.Get());

        std::vector<uint64_t> sampleTimes;
        for (int sample = 0; sample < 12; ++sample) {
            int wakes = 0;
            while (!follower.Look(record.Get(), copier, &next, &waitUs)) {
                ASSERT_LT(++wakes, 100);
                now += waitUs;
            }
            sampleTimes.push_back(now);
            if (c.writer == Writer::StopsLeavingItsFrame)
                follower.Copied(record.Get(), sharedvideo::AcquireSequence(record.Get()));
            else
                follower.Missed(record.Get(), c.intervalUs);
        }
        // From the first repeat on, one interval between samples.
        for (size_t i = 1; i < sampleTimes.size(); ++i)
            EXPECT_EQ(sampleTimes[i] - sampleTimes[i - 1], c.intervalUs) << "sample " << i;
    }
}

// A client connects with the rate it read from the offer; a writer that
// measures its own rate may restate it slightly a moment later.
TEST(OfferedInterval, MatchesWithinTwoPercent)
{
    struct Case
    {
        int64_t asked, offered;
        bool matches;
    };
    const Case cases[] = {
        {400000, 400000, true}, {400000, 403000, true},  {400000, 392500, true}, {400000, 410000, false},
        {166670, 166670, true}, {333333, 400000, false}, {0, 400000, false},     {400000, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blockreader::MatchesOfferedInterval(c.asked, c.offered), c.matches) << c.asked << " " << c.offered;

    SharedVideoHeader header{};
    EXPECT_EQ(blockreader::OfferedIntervalUs(header), 0u) << "no record: nothing of the writer's";
    sharedvideo::StartFrameRecord(sharedvideo::FrameRecordOf(header.reserved0), 16667);
    EXPECT_EQ(blockreader::OfferedIntervalUs(header), 16667u);
    sharedvideo::StartFrameRecord(sharedvideo::FrameRecordOf(header.reserved0), 0);
    EXPECT_EQ(blockreader::OfferedIntervalUs(header), 40000u);
}

} // namespace
