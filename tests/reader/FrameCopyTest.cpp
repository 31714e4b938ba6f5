// Whole-frame copies under the frame record, against writers that behave
// and writers that do not: every answer the copier can give, each for the
// reason it must.
#include "reader/WholeFrameCopy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using blockreader::CopyResult;
using blockreader::FrameCopier;
using blockreader::FrameFormat;

namespace {

constexpr uint32_t kFrameBytes = 64;

// A block in ordinary memory: header with a record, then one frame.
struct Block
{
    std::vector<uint8_t> bytes = std::vector<uint8_t>(sharedvideo::kFrameOffset + kFrameBytes);

    Block()
    {
        SharedVideoHeader& h = Header();
        h.subtype = GUID{0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
        h.frameSize = kFrameBytes;
        h.width = 8;
        h.height = 4;
        h.bitCount = 16;
        sharedvideo::StartFrameRecord(Record(), 40000);
    }
    SharedVideoHeader& Header() { return *reinterpret_cast<SharedVideoHeader*>(bytes.data()); }
    SharedFrameRecord* Record() { return sharedvideo::FrameRecordOf(bytes.data()); }
    uint8_t* Frame() { return bytes.data() + sharedvideo::kFrameOffset; }
    FrameFormat Format() { return blockreader::FormatOfHeader(Header()); }
    void SetSequence(uint32_t value) { sharedvideo::SequenceOf(Record()).store(value); }
    void WriteFrame(uint8_t value)
    {
        const uint32_t odd = sharedvideo::BeginFrameWrite(Record());
        std::memset(Frame(), value, kFrameBytes);
        sharedvideo::EndFrameWrite(Record(), odd, 40000);
    }
};

// A clock the test moves; `onRead` runs at each reading (a writer acting
// while the reader looks at the clock).
struct FakeClock
{
    uint64_t now = 1000000;
    std::function<void(uint64_t&)> onRead;
    FrameCopier::Clock Get()
    {
        return [this] {
            if (onRead)
                onRead(now);
            return now;
        };
    }
};

TEST(FrameCopier, AnswersForEachKindOfWriter)
{
    struct Case
    {
        const char* what;
        std::function<void(Block&, FakeClock&)> arrange;
        CopyResult expected;
        uint8_t value; // the copied frame's bytes when Whole
    };
    const Case cases[] = {
        {"a published frame is copied whole", [](Block& b, FakeClock&) { b.WriteFrame(7); }, CopyResult::Whole, 7},
        {"the live header states another format (YUY2 → UYVY)",
         [](Block& b, FakeClock&) {
             b.WriteFrame(7);
             b.Header().subtype.Data1 = 0x59565955;
         },
         CopyResult::FormatChanged, 0},
        {"a writer mid-frame for the whole budget is stuck",
         [](Block& b, FakeClock& clock) {
             b.WriteFrame(7);
             sharedvideo::BeginFrameWrite(b.Record());
             clock.onRead = [](uint64_t& now) { now += 100000; };
         },
         CopyResult::Stuck, 0},
        // The reader reads an odd sequence, is kept from running, and reads
        // the clock long after the writer finished: not a stall.
        {"a stall is judged by a sequence read after the clock",
         [](Block& b, FakeClock& clock) {
             b.WriteFrame(7);
             sharedvideo::BeginFrameWrite(b.Record());
             std::memset(b.Frame(), 9, kFrameBytes);
             int reads = 0;
             clock.onRead = [&b, reads](uint64_t& now) mutable {
                 if (++reads == 3) {
                     now += 10 * FrameCopier::kStallBudgetUs;
                     sharedvideo::EndFrameWrite(b.Record(), sharedvideo::AcquireSequence(b.Record()), 40000);
                 }
             };
         },
         CopyResult::Whole, 9},
        {"a block with no frame yet (new record, sequence 1) waits as for a stalled writer",
         [](Block&, FakeClock& clock) { clock.onRead = [](uint64_t& now) { now += 300000; }; }, CopyResult::Stuck, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block;
        FakeClock clock;
        const FrameFormat connected = block.Format();
        c.arrange(block, clock);
        FrameCopier copier(clock.Get());
        std::vector<uint8_t> out(kFrameBytes, 0xEE);
        uint32_t sequence = 0;
        EXPECT_EQ(copier.Copy(block.bytes.data(), connected, out.data(), kFrameBytes, nullptr, &sequence), c.expected);
        if (c.expected == CopyResult::Whole) {
            EXPECT_EQ(out, std::vector<uint8_t>(kFrameBytes, c.value));
            EXPECT_EQ(sequence, sharedvideo::AcquireSequence(block.Record()));
        }
    }
}

// The budget is spent on a stuck value once: the next copies answer at
// once, until the writer moves on.
TEST(FrameCopier, StuckWriterCostsTheBudgetOnce)
{
    Block block;
    block.WriteFrame(3);
    const uint32_t odd = sharedvideo::BeginFrameWrite(block.Record());
    FakeClock clock;
    int reads = 0;
    clock.onRead = [&reads](uint64_t& now) {
        ++reads;
        now += 100000;
    };
    FrameCopier copier(clock.Get());
    std::vector<uint8_t> out(kFrameBytes);
    uint32_t sequence = 0;
    ASSERT_EQ(copier.Copy(block.bytes.data(), block.Format(), out.data(), kFrameBytes, nullptr, &sequence),
              CopyResult::Stuck);
    EXPECT_TRUE(copier.IsStuckAt(odd));
    const int spent = reads;
    EXPECT_EQ(copier.Copy(block.bytes.data(), block.Format(), out.data(), kFrameBytes, nullptr, &sequence),
              CopyResult::Stuck);
    EXPECT_EQ(reads, spent) << "no second wait on the same value";

    // A writer started again from zero on the same block: its frames are new.
    block.SetSequence(0);
    block.WriteFrame(5);
    EXPECT_EQ(copier.Copy(block.bytes.data(), block.Format(), out.data(), kFrameBytes, nullptr, &sequence),
              CopyResult::Whole);
    EXPECT_EQ(out[0], 5);
    EXPECT_FALSE(copier.IsStuckAt(odd));
}

// A writer that moves on but is mid-frame whenever the reader looks (a
// hostile one, or one writing back to back) costs one budget, then the
// sample goes without its frame: the reader's thread is not taken over.
TEST(FrameCopier, WriterAlwaysMidFrameCostsOneBudget)
{
    Block block;
    block.WriteFrame(1);
    sharedvideo::BeginFrameWrite(block.Record());
    FakeClock clock;
    clock.onRead = [&block](uint64_t& now) {
        now += 50000;
        block.SetSequence(sharedvideo::AcquireSequence(block.Record()) + 2);
    };
    FrameCopier copier(clock.Get());
    std::vector<uint8_t> out(kFrameBytes);
    uint32_t sequence = 0;
    EXPECT_EQ(copier.Copy(block.bytes.data(), block.Format(), out.data(), kFrameBytes, nullptr, &sequence),
              CopyResult::NotWhole);
    EXPECT_EQ(block.Header().frameSize, kFrameBytes);
}

// A writer that overtakes the reader's copies (each copy's first clock
// reading lets it publish a new frame): quick copies count towards the
// limit; copies that took a quarter of the writer's 40 ms interval or more
// were the reader kept from running and are tried again, within one stall
// budget.
TEST(FrameCopier, OvertakenCopiesCountOnlyWhenQuick)
{
    struct Case
    {
        const char* what;
        uint64_t copyUs; // how long each copy takes by the clock
        int overtakes;   // how many copies the writer overtakes
        CopyResult expected;
        int copiesMade; // copies overtaken before the answer
    };
    const int forever = 1000;
    constexpr uint64_t kSlowCopyUs = 10000; // a quarter of 40 ms
    const int slowWithinBudget = static_cast<int>(FrameCopier::kStallBudgetUs / kSlowCopyUs) - 1;
    const int slowBudgetCopies = slowWithinBudget + 1; // the copy that spends the budget
    const Case cases[] = {
        {"quick copies, each overtaken: the sample goes without its frame", 1000, forever, CopyResult::NotWhole,
         FrameCopier::kMaxCopies},
        {"quick copies overtaken twice: the third is whole", 1000, FrameCopier::kMaxCopies - 1, CopyResult::Whole,
         FrameCopier::kMaxCopies - 1},
        {"copies just under a quarter of the interval count", kSlowCopyUs - 1, forever, CopyResult::NotWhole,
         FrameCopier::kMaxCopies},
        {"slow copies overtaken more than the limit: tried again until whole", kSlowCopyUs, slowWithinBudget,
         CopyResult::Whole, slowWithinBudget},
        {"slow copies overtaken for ever: one stall budget, then without", kSlowCopyUs, forever, CopyResult::NotWhole,
         slowBudgetCopies},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block;
        block.WriteFrame(1);
        FakeClock clock;
        const uint64_t start = clock.now;
        int reads = 0, overtaken = 0;
        uint8_t value = 1;
        clock.onRead = [&](uint64_t& now) {
            if (++reads % 2 == 1) {
                if (overtaken < c.overtakes) {
                    block.WriteFrame(++value);
                    ++overtaken;
                }
            } else {
                now += c.copyUs;
            }
        };
        FrameCopier copier(clock.Get());
        std::vector<uint8_t> out(kFrameBytes);
        uint32_t sequence = 0;
        EXPECT_EQ(copier.Copy(block.bytes.data(), block.Format(), out.data(), kFrameBytes, nullptr, &sequence),
                  c.expected);
        EXPECT_EQ(overtaken, c.copiesMade);
        if (c.expected == CopyResult::Whole) {
            EXPECT_EQ(out, std::vector<uint8_t>(kFrameBytes, value));
        } else if (c.copyUs >= kSlowCopyUs) {
            EXPECT_GE(clock.now - start, FrameCopier::kStallBudgetUs);
        }
    }
}

// Stop must not wait for a writer that is mid-frame: the interrupt ends the wait.
TEST(FrameCopier, InterruptEndsTheWaitForAWriterMidFrame)
{
    Block block;
    block.WriteFrame(1);
    sharedvideo::BeginFrameWrite(block.Record());
    HANDLE interrupt = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    FrameCopier copier; // the real clock: the budget is far from spent
    std::vector<uint8_t> out(kFrameBytes);
    uint32_t sequence = 0;
    EXPECT_EQ(copier.Copy(block.bytes.data(), block.Format(), out.data(), kFrameBytes, interrupt, &sequence),
              CopyResult::Interrupted);
    CloseHandle(interrupt);
}

} // namespace
