// The reader over a real block: what one sample holds for each state of the
// block and the sample's buffer, whatever framework asks for it.
#include "reader/BlockReader.h"
#include "reader/ClientLayouts.h"
#include "tests/camera/TestWriter.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <algorithm>
#include <memory>
#include <vector>

using blockreader::BlockReader;
using tamseltest::TestWriter;
using tamseltest::UniqueBlockName;

namespace {

constexpr uint16_t kWidth = 64;
constexpr int16_t kHeight = 48;
constexpr uint32_t kFrameSize = kWidth * kHeight * 4; // RGB32

enum class Block
{
    None,         // no block of that name
    Older,        // a writer without a frame record
    Recorded,     // a writer with a record and a whole frame
    NoFrameYet,   // a record, but the writer has published nothing yet
    OtherFormat,  // the block states another format of the same size
    SmallerBlock, // the block is shorter than the connected frame
};

TEST(ReaderFill, SampleContentForEachBlockAndBuffer)
{
    struct Case
    {
        const char* what;
        Block block;
        size_t capacity;
        bool frame;   // the writer's frame, else the fallback picture
        size_t bytes; // the sample's data length
    };
    const Case cases[] = {
        {"no block", Block::None, kFrameSize, false, kFrameSize},
        {"an older writer", Block::Older, kFrameSize, true, kFrameSize},
        {"a whole recorded frame", Block::Recorded, kFrameSize, true, kFrameSize},
        {"a larger buffer takes the frame", Block::Recorded, kFrameSize + 4096, true, kFrameSize},
        {"a smaller buffer cannot", Block::Recorded, kFrameSize - 4, false, kFrameSize - 4},
        {"the writer's cleared frame is no frame", Block::NoFrameYet, kFrameSize, false, kFrameSize},
        {"another format of the same size", Block::OtherFormat, kFrameSize, false, kFrameSize},
        {"a block shorter than the frame", Block::SmallerBlock, kFrameSize, false, kFrameSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"fill");
        std::unique_ptr<TestWriter> writer;
        if (c.block != Block::None) {
            writer = std::make_unique<TestWriter>(name, c.block == Block::SmallerBlock ? 4096 : 4096 + kFrameSize);
            ASSERT_TRUE(writer->Ok());
            writer->Publish(MEDIASUBTYPE_RGB32, kFrameSize, kWidth, kHeight, 32);
            if (c.block == Block::Older || c.block == Block::SmallerBlock)
                std::fill(writer->Frame(), writer->Frame() + std::min<uint64_t>(kFrameSize, writer->FrameCapacity()),
                          7);
            if (c.block != Block::Older && c.block != Block::SmallerBlock)
                writer->StartRecord(40000);
            if (c.block == Block::Recorded || c.block == Block::OtherFormat)
                writer->WriteRecordedFrame(kFrameSize, 7, 40000, 0);
        }
        BlockReader reader;
        ASSERT_TRUE(reader.SetFormat(blockreader::FormatOfHeader(
            SharedVideoHeader{{}, MEDIASUBTYPE_RGB32, kFrameSize, kWidth, kHeight, 1, 32, 0, 0})));
        reader.Open(name);
        if (c.block == Block::OtherFormat)
            writer->Publish(MEDIASUBTYPE_RGB32, kFrameSize, kHeight, kWidth, 32);
        reader.StartStream();

        std::vector<uint8_t> buffer(c.capacity, 0xEE);
        const auto fill = reader.FillSample(buffer.data(), buffer.size(), 0, 40000);
        EXPECT_EQ(fill.frame, c.frame);
        EXPECT_EQ(fill.bytes, c.bytes);
        const long sevens = std::count(buffer.begin(), buffer.begin() + fill.bytes, 7);
        if (c.frame) {
            EXPECT_EQ(sevens, static_cast<long>(kFrameSize));
        } else {
            EXPECT_EQ(sevens, 0) << "nothing of the block's frame";
            EXPECT_GT(std::count(buffer.begin(), buffer.begin() + fill.bytes, 0), static_cast<long>(fill.bytes / 2))
                << "the fallback picture: zeros and a disc";
        }
        EXPECT_TRUE(std::all_of(buffer.begin() + fill.bytes, buffer.end(), [](uint8_t b) { return b == 0xEE; }))
            << "nothing written past the data length";
        reader.Close();
    }
}

// Stop and Pause must never wait for a sample: an interrupt ends the
// reader's wait for the writer at once, and Resume lets it wait again.
TEST(ReaderFill, InterruptEndsTheWaitForTheWriter)
{
    const std::wstring name = UniqueBlockName(L"interrupt");
    TestWriter writer(name, 4096 + kFrameSize);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(MEDIASUBTYPE_RGB32, kFrameSize, kWidth, kHeight, 32);
    writer.StartRecord(1000000); // one frame a second
    writer.WriteRecordedFrame(kFrameSize, 7, 1000000, 0);
    BlockReader reader;
    ASSERT_TRUE(reader.SetFormat(blockreader::FormatOfHeader(writer.Header())));
    ASSERT_TRUE(reader.Open(name));
    reader.StartStream();
    std::vector<uint8_t> buffer(kFrameSize);
    ASSERT_TRUE(reader.WaitForWriter()) << "the first frame goes out at once";
    ASSERT_TRUE(reader.FillSample(buffer.data(), buffer.size(), 0, 1000000).frame);
    reader.Interrupt();
    EXPECT_FALSE(reader.WaitForWriter()) << "interrupted, not a second later";
    reader.Resume();
    writer.WriteRecordedFrame(kFrameSize, 8, 1000000, 0);
    EXPECT_TRUE(reader.WaitForWriter());
    reader.Close();
}

// Following a writer, a sample that could give no frame of a newer sequence
// (the block went to a format or size the client cannot take) must make the
// next sample wait for a newer frame or the repeat. Otherwise the reader
// takes that same frame for new again and again: fallback pictures as fast
// as the client asks. An interrupted wait tells the two apart without a
// clock: it returns false only when the reader would have waited.
TEST(ReaderFill, ASampleWithoutFrameWaitsForTheNext)
{
    using blockreader::FormatOfLayout;
    using blockreader::PixelLayout;
    using Delivery = BlockReader::Delivery;
    const blockreader::FrameFormat rgb24 = FormatOfLayout(PixelLayout::Rgb24, kWidth, kHeight);
    const blockreader::FrameFormat rgb32 = FormatOfLayout(PixelLayout::Rgb32, kWidth, kHeight);
    const blockreader::FrameFormat nv12 = FormatOfLayout(PixelLayout::Nv12, kWidth, kHeight);
    struct Case
    {
        const char* what;
        Delivery delivery;
        GUID laterSubtype; // what the block states after the first frame
        uint32_t laterFrameSize;
        uint16_t laterBitCount;
    };
    const Case cases[] = {
        {"converted: frames larger than the block was when opened", Delivery::Converted, rgb32.subtype, rgb32.frameSize,
         32},
        {"converted: a format it cannot convert", Delivery::Converted, MEDIASUBTYPE_RGB565,
         uint32_t{kWidth} * kHeight * 2, 16},
        {"converted: no format at all", Delivery::Converted, GUID{}, 0, 0},
        {"the block's own type: another format", Delivery::BlockType, rgb32.subtype, rgb32.frameSize, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"nextwait");
        TestWriter writer(name, 4096 + rgb32.frameSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(rgb24.subtype, rgb24.frameSize, kWidth, kHeight, 24);
        writer.StartRecord(40000);
        writer.WriteRecordedFrame(rgb24.frameSize, 7, 40000, 0);
        BlockReader reader;
        ASSERT_TRUE(reader.SetFormat(c.delivery == Delivery::Converted ? nv12 : rgb24, c.delivery));
        ASSERT_TRUE(reader.Open(name));
        reader.StartStream();
        std::vector<uint8_t> buffer(rgb32.frameSize);
        ASSERT_TRUE(reader.WaitForWriter());
        ASSERT_TRUE(reader.FillSample(buffer.data(), buffer.size(), 0, 40000).frame);

        writer.Publish(c.laterSubtype, c.laterFrameSize, kWidth, kHeight, c.laterBitCount);
        writer.WriteRecordedFrame(std::max(c.laterFrameSize, rgb24.frameSize), 8, 40000, 0);
        ASSERT_TRUE(reader.WaitForWriter()) << "a newer frame is there";
        EXPECT_FALSE(reader.FillSample(buffer.data(), buffer.size(), 0, 40000).frame);
        reader.Interrupt();
        EXPECT_FALSE(reader.WaitForWriter()) << "the next sample waits, not at once";
        reader.Close();
    }
}

} // namespace
