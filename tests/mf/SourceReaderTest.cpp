// The Media Foundation source as applications see it, through the source
// reader: the formats it offers, the block's frames byte for byte, and the
// fallback picture whenever the block cannot supply a frame.
#include "tests/mf/MFTestSupport.h"

#include "tests/camera/HostileHeaders.h"
#include "tests/camera/TestWriter.h"
#include "tests/reader/ColourBars.h"

#include <uuids.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>

using namespace mftest;
using tamseltest::TestWriter;
using tamseltest::UniqueBlockName;

namespace {

constexpr uint16_t kWidth = 64;
constexpr int16_t kHeight = 48;
constexpr uint32_t kRgb32Size = kWidth * kHeight * 4;

class MFSourceReader : public MFTest
{};

std::vector<uint8_t> FrameOf(TestWriter& writer, uint32_t size)
{
    return std::vector<uint8_t>(writer.Frame(), writer.Frame() + size);
}

// Reads until a sample equals `expected` (the reader queues a few samples
// ahead of the client, so a change of the block shows a little later).
bool ReadsFrame(IMFSourceReader* reader, const std::vector<uint8_t>& expected, int attempts = 10)
{
    for (int i = 0; i < attempts; ++i) {
        if (ReadFrame(reader).bytes == expected)
            return true;
    }
    return false;
}

TEST_F(MFSourceReader, WithoutBlockTheFiveRgbTypesOfTheDefaultSizeInOrder)
{
    auto source = CreateSource(7, UniqueBlockName(L"none"));
    ASSERT_TRUE(source);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    const auto types = NativeTypes(reader.Get());
    const GUID expected[] = {MFVideoFormat_RGB32, MFVideoFormat_RGB24, MFVideoFormat_RGB565, MFVideoFormat_RGB555,
                             MFVideoFormat_RGB8};
    const UINT32 bits[] = {32, 24, 16, 16, 8};
    ASSERT_EQ(types.size(), 5u);
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(IsEqualGUID(types[i].subtype, expected[i]));
        EXPECT_EQ(types[i].width, 1560u);
        EXPECT_EQ(types[i].height, 700u);
        EXPECT_EQ(types[i].sampleSize, (1560 * bits[i] + 31) / 32 * 4 * 700);
    }
}

// The block's format comes right after NV12 at the block's size (first, as
// Media Foundation applications look for it), followed by the converted
// types.
TEST_F(MFSourceReader, BlockOffersNv12ThenItsFormat)
{
    struct Case
    {
        const char* what;
        GUID blockSubtype;
        GUID offered;
        uint16_t bitCount;
    };
    const Case cases[] = {
        {"YUY2 keeps its FOURCC subtype", tamseltest::kYuy2, MFVideoFormat_YUY2, 16},
        {"RGB32 becomes the Media Foundation RGB32", MEDIASUBTYPE_RGB32, MFVideoFormat_RGB32, 32},
        {"RGB24 becomes the Media Foundation RGB24", MEDIASUBTYPE_RGB24, MFVideoFormat_RGB24, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"format");
        const uint32_t size = (kWidth * c.bitCount + 31) / 32 * 4 * kHeight;
        TestWriter writer(name, 4096 + size);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(c.blockSubtype, size, kWidth, kHeight, c.bitCount);
        auto source = CreateSource(7, name);
        auto reader = CreateReader(source.Get());
        ASSERT_TRUE(reader);
        const auto types = NativeTypes(reader.Get());
        // NV12, YUY2, I420, RGB32 and RGB24 at the block's size, one of them the block's.
        ASSERT_EQ(types.size(), 5u);
        EXPECT_TRUE(IsEqualGUID(types[0].subtype, MFVideoFormat_NV12));
        EXPECT_EQ(types[0].sampleSize, static_cast<UINT32>(kWidth * kHeight * 3 / 2));
        EXPECT_TRUE(IsEqualGUID(types[1].subtype, c.offered));
        for (const auto& type : types) {
            EXPECT_EQ(type.width, kWidth);
            EXPECT_EQ(type.height, static_cast<UINT32>(kHeight));
        }
        EXPECT_EQ(types[1].sampleSize, size);
    }
}

// RGB frames in the block are bottom-up bitmaps; the offered type says so.
TEST_F(MFSourceReader, RgbTypesStateABottomUpStride)
{
    const std::wstring name = UniqueBlockName(L"stride");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    auto source = CreateSource(7, name);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    ComPtr<IMFMediaType> type;
    // After NV12, the block's own type.
    ASSERT_EQ(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 1, &type), S_OK);
    EXPECT_EQ(static_cast<INT32>(MFGetAttributeUINT32(type.Get(), MF_MT_DEFAULT_STRIDE, 0)), -(kWidth * 4));
    UINT32 numerator = 0, denominator = 0;
    MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &numerator, &denominator);
    EXPECT_EQ(numerator, 25u);
    EXPECT_EQ(denominator, 1u);
}

// A client that sets no type is told the first listed one is current, and
// its samples must be that type's bytes: a client told NV12 and handed the
// block's RGB24 bytes shows a wrong picture. Not NV12 blocks are converted
// for it; an NV12 block's own bytes go out with one copy.
TEST_F(MFSourceReader, ClientThatSetsNoTypeGetsTheReportedTypesBytes)
{
    using blockreader::PixelLayout;
    struct Case
    {
        const char* what;
        GUID blockSubtype;
        PixelLayout layout;
        uint16_t bitCount;
    };
    const Case cases[] = {
        {"RGB24 block", MEDIASUBTYPE_RGB24, PixelLayout::Rgb24, 24},
        {"RGB32 block", MEDIASUBTYPE_RGB32, PixelLayout::Rgb32, 32},
        {"YUY2 block", tamseltest::kYuy2, PixelLayout::Yuy2, 16},
        {"NV12 block", MEDIASUBTYPE_NV12, PixelLayout::Nv12, 12},
    };
    constexpr UINT32 kNv12Size = kWidth * kHeight * 3 / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"untyped");
        const uint32_t size = c.layout == PixelLayout::Nv12 ? kNv12Size : (kWidth * c.bitCount + 31) / 32 * 4 * kHeight;
        TestWriter writer(name, 4096 + size);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(c.blockSubtype, size, kWidth, kHeight, c.bitCount);
        const std::vector<uint8_t> bars = colourbars::MakeFrame(c.layout, kWidth, kHeight, size);
        std::memcpy(writer.Frame(), bars.data(), size);
        auto source = CreateSource(7, name);
        auto reader = CreateReader(source.Get());
        ASSERT_TRUE(reader);

        ComPtr<IMFMediaType> current;
        ASSERT_EQ(reader->GetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, &current), S_OK);
        GUID subtype{};
        UINT32 width = 0, height = 0;
        current->GetGUID(MF_MT_SUBTYPE, &subtype);
        MFGetAttributeSize(current.Get(), MF_MT_FRAME_SIZE, &width, &height);
        ASSERT_TRUE(IsEqualGUID(subtype, MFVideoFormat_NV12)) << "the first listed type is reported";
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, static_cast<UINT32>(kHeight));

        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        ASSERT_EQ(frame.bytes.size(), kNv12Size) << "an NV12 frame, not the block's " << size << " bytes";
        if (c.layout == PixelLayout::Nv12) {
            EXPECT_EQ(frame.bytes, bars) << "the block's own bytes";
            continue;
        }
        // Read as NV12, every bar has its colour in its half.
        for (int half = 0; half < 2; ++half) {
            const int y = kHeight * (1 + 2 * half) / 4;
            for (int bar = 0; bar < colourbars::kBarCount; ++bar) {
                const int x = kWidth * (2 * bar + 1) / (2 * colourbars::kBarCount);
                const colourbars::Rgb want = colourbars::BarAt(x, y, kWidth, kHeight);
                const colourbars::Rgb got =
                    colourbars::PixelAt(frame.bytes.data(), PixelLayout::Nv12, kWidth, kHeight, x, y);
                EXPECT_TRUE(colourbars::Near(got, want, 10))
                    << "bar " << bar << " half " << half << ": got " << got.r << "," << got.g << "," << got.b;
            }
        }
    }
}

TEST_F(MFSourceReader, FramesAreTheBlocksBytesWithFrameTimes)
{
    const std::wstring name = UniqueBlockName(L"frames");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer.WritePattern(kRgb32Size, 1);
    auto source = CreateSource(7, name);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(SelectNativeType(reader.Get(), MFVideoFormat_RGB32));

    LONGLONG previous = -1;
    for (int i = 0; i < 3; ++i) {
        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        EXPECT_EQ(frame.bytes, FrameOf(writer, kRgb32Size));
        EXPECT_EQ(frame.duration, 400000);
        EXPECT_GT(frame.time, previous);
        previous = frame.time;
    }
    // The writer's next frame reaches the client.
    writer.WritePattern(kRgb32Size, 2);
    EXPECT_TRUE(ReadsFrame(reader.Get(), FrameOf(writer, kRgb32Size)));
}

// Zeros with a disc of the depth's colour: the DirectShow camera's picture.
TEST_F(MFSourceReader, WithoutBlockSamplesCarryTheFallbackPictureOfTheChosenDepth)
{
    struct Case
    {
        GUID subtype;
        int pixelSize;
        std::vector<uint8_t> colour;
    };
    const Case cases[] = {
        {MFVideoFormat_RGB32, 4, {0x00, 0xFF, 0xFF, 0x00}},
        {MFVideoFormat_RGB24, 3, {0x00, 0xFF, 0x00}},
        {MFVideoFormat_RGB565, 2, {0xF8, 0x00}},
        {MFVideoFormat_RGB8, 1, {0x0A}},
    };
    for (const Case& c : cases) {
        auto source = CreateSource(7, UniqueBlockName(L"fallback"));
        auto reader = CreateReader(source.Get());
        ASSERT_TRUE(reader);
        ASSERT_TRUE(SelectNativeType(reader.Get(), c.subtype));
        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        ASSERT_EQ(frame.bytes.size() % c.pixelSize, 0u);
        size_t disc = 0, other = 0;
        for (size_t p = 0; p < frame.bytes.size(); p += c.pixelSize) {
            const bool zero = std::all_of(frame.bytes.begin() + p, frame.bytes.begin() + p + c.pixelSize,
                                          [](uint8_t b) { return b == 0; });
            if (std::equal(c.colour.begin(), c.colour.end(), frame.bytes.begin() + p))
                ++disc;
            else if (!zero)
                ++other;
        }
        // A disc of diameter 20 covers about 300 pixels.
        EXPECT_GT(disc, 250u) << c.pixelSize;
        EXPECT_LT(disc, 350u) << c.pixelSize;
        EXPECT_EQ(other, 0u) << c.pixelSize;
    }
}

// The source's own handle keeps the block: the last frame repeats.
TEST_F(MFSourceReader, WriterThatGoesAwayLeavesItsLastFrame)
{
    const std::wstring name = UniqueBlockName(L"gone");
    auto writer = std::make_unique<TestWriter>(name, 4096 + kRgb32Size);
    writer->Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer->WritePattern(kRgb32Size, 3);
    const std::vector<uint8_t> last = FrameOf(*writer, kRgb32Size);
    auto source = CreateSource(7, name);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(SelectNativeType(reader.Get(), MFVideoFormat_RGB32));
    ASSERT_EQ(ReadFrame(reader.Get()).bytes, last);
    writer.reset();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFrame(reader.Get()).bytes, last);

    // Once the last reader has gone too, the block is gone: a new client
    // gets the RGB list and the fallback picture.
    reader.Reset();
    source.Reset();
    ASSERT_TRUE(ModuleIsIdle());
    auto later = CreateReader(CreateSource(7, name).Get());
    ASSERT_TRUE(later);
    EXPECT_EQ(NativeTypes(later.Get()).size(), 5u);
}

// With the writer's frame record the source delivers whole frames only: a
// frame written while the reader copies is never mixed with its neighbours,
// and a writer that stopped half way through a frame leaves the fallback
// picture, not its half-written frame.
TEST_F(MFSourceReader, FrameRecordGivesWholeFramesAndNeverAHalfWrittenOne)
{
    const std::wstring name = UniqueBlockName(L"record");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer.StartRecord(40000);
    writer.WriteRecordedFrame(kRgb32Size, 1, 40000);
    auto source = CreateSource(7, name);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(SelectNativeType(reader.Get(), MFVideoFormat_RGB32));

    std::atomic<bool> writing{true};
    std::thread slowWriter([&] {
        for (uint8_t value = 2; writing; value = static_cast<uint8_t>(value % 200 + 2)) {
            writer.WriteRecordedFrame(kRgb32Size, value, 40000, 5);
            Sleep(10);
        }
    });
    for (int i = 0; i < 12; ++i) {
        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        ASSERT_EQ(frame.bytes.size(), kRgb32Size);
        // Frames are one value of 1..201 each; the fallback picture has none.
        std::set<uint8_t> frameValues;
        for (uint8_t b : frame.bytes) {
            if (b >= 1 && b <= 201)
                frameValues.insert(b);
        }
        EXPECT_LE(frameValues.size(), 1u) << "sample " << i << " mixes two frames";
    }
    writing = false;
    slowWriter.join();

    // Killed mid-frame: the sequence stays odd and half the frame is new.
    const uint32_t odd = sharedvideo::BeginFrameWrite(&writer.Record());
    std::memset(writer.Frame(), 0xEE, kRgb32Size / 2);
    (void)odd;
    bool sawFallback = false;
    for (int i = 0; i < 8; ++i) {
        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        EXPECT_NE(frame.bytes.front(), 0xEE) << "sample " << i << " is the half-written frame";
        sawFallback =
            sawFallback || static_cast<size_t>(std::count(frame.bytes.begin(), frame.bytes.end(), 0)) > kRgb32Size / 2;
    }
    EXPECT_TRUE(sawFallback);
}

// A writer that publishes another format during a run gets the fallback
// picture until the client starts again: its frame is laid out for a
// type this client does not have.
TEST_F(MFSourceReader, WriterThatChangesFormatDuringARunGetsTheFallbackPicture)
{
    const std::wstring name = UniqueBlockName(L"change");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer.WritePattern(kRgb32Size, 4);
    auto source = CreateSource(7, name);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(SelectNativeType(reader.Get(), MFVideoFormat_RGB32));
    ASSERT_EQ(ReadFrame(reader.Get()).bytes, FrameOf(writer, kRgb32Size));
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth / 2, kHeight * 2, 32);
    std::vector<uint8_t> frame;
    for (int i = 0; i < 10; ++i) {
        frame = ReadFrame(reader.Get()).bytes;
        if (frame != FrameOf(writer, kRgb32Size))
            break;
    }
    ASSERT_EQ(frame.size(), kRgb32Size);
    EXPECT_NE(frame, FrameOf(writer, kRgb32Size));
    EXPECT_TRUE(std::any_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0xFF; })) << "disc";
}

// Every hostile header gives the fallback picture (never the frame area, and
// never a read outside the mapping, which would end the process).
TEST_F(MFSourceReader, HostileHeadersGiveTheFallbackPicture)
{
    for (const tamseltest::HostileCase& c : tamseltest::kHostileCases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"hostile");
        TestWriter writer(name, c.blockSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(MEDIASUBTYPE_RGB32, c.frameSize, c.width, c.height, c.bitCount);
        writer.WritePattern(static_cast<uint32_t>(std::min<uint64_t>(writer.FrameCapacity(), kRgb32Size)), 7);
        auto source = CreateSource(7, name);
        auto reader = CreateReader(source.Get());
        ASSERT_TRUE(reader);
        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        ASSERT_FALSE(frame.bytes.empty());
        const size_t compared = std::min<size_t>(frame.bytes.size(), writer.FrameCapacity());
        EXPECT_FALSE(std::equal(frame.bytes.begin(), frame.bytes.begin() + compared, writer.Frame()));
    }
}

TEST_F(MFSourceReader, TwoReadersOfOneBlockBothGetItsFrames)
{
    const std::wstring name = UniqueBlockName(L"two");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer.WritePattern(kRgb32Size, 5);
    auto first = CreateReader(CreateSource(7, name).Get());
    auto second = CreateReader(CreateSource(7, name).Get());
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(SelectNativeType(first.Get(), MFVideoFormat_RGB32));
    ASSERT_TRUE(SelectNativeType(second.Get(), MFVideoFormat_RGB32));
    EXPECT_EQ(ReadFrame(first.Get()).bytes, FrameOf(writer, kRgb32Size));
    EXPECT_EQ(ReadFrame(second.Get()).bytes, FrameOf(writer, kRgb32Size));
    writer.WritePattern(kRgb32Size, 6);
    EXPECT_TRUE(ReadsFrame(first.Get(), FrameOf(writer, kRgb32Size)));
    EXPECT_TRUE(ReadsFrame(second.Get(), FrameOf(writer, kRgb32Size)));
}

// Releasing a reader shuts its source down and frees every object.
TEST_F(MFSourceReader, ReleasedReadersLeaveNothingAlive)
{
    const std::wstring name = UniqueBlockName(L"leak");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    for (int i = 0; i < 3; ++i) {
        auto reader = CreateReader(CreateSource(7, name).Get());
        ASSERT_TRUE(reader);
        ASSERT_EQ(ReadFrame(reader.Get()).hr, S_OK);
    }
    EXPECT_TRUE(ModuleIsIdle());
}

// A writer keeping a frame record sets the pace: the offered rate is its
// rate, each sample is a new frame of it, stamped one of its intervals long.
// On a busy machine the test's own writer misses its time now and then, and
// the reader then rightly repeats its last frame once for every interval the
// writer stays silent past the next: those repeats are excused, as the
// writer measures them. The reader starts once the writer runs (its first
// frame was written before the thread, whose start a busy machine delays).
TEST_F(MFSourceReader, FollowsTheWritersPace)
{
    constexpr uint64_t kIntervalUs = 16667;
    const std::wstring name = UniqueBlockName(L"pace");
    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer.StartRecord(kIntervalUs);
    writer.WriteRecordedFrame(kRgb32Size, 1, kIntervalUs);
    std::atomic<bool> writing{true};
    std::atomic<bool> running{false};
    std::atomic<int> excused{0};
    std::thread sixty([&] {
        uint64_t last = 0;
        for (uint8_t value = 2; writing; value = static_cast<uint8_t>(value % 250 + 1)) {
            Sleep(16);
            writer.WriteRecordedFrame(kRgb32Size, value, kIntervalUs, 0);
            const uint64_t now = sharedvideo::ClockMicroseconds();
            // A gap of n intervals leaves n - 1 samples without a new frame.
            if (last != 0 && now - last >= 2 * kIntervalUs)
                excused += static_cast<int>((now - last) / kIntervalUs - 1);
            last = now;
            running = true;
        }
    });
    // Ends the writer however the test ends (a failed assertion returns early).
    struct WriterStop
    {
        std::atomic<bool>& writing;
        std::thread& thread;
        ~WriterStop()
        {
            writing = false;
            if (thread.joinable())
                thread.join();
        }
    } writerStop{writing, sixty};
    while (!running)
        Sleep(1);

    auto source = CreateSource(7, name);
    auto reader = CreateReader(source.Get());
    ASSERT_TRUE(reader);
    ASSERT_TRUE(SelectNativeType(reader.Get(), MFVideoFormat_RGB32));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &type), S_OK);
    UINT32 numerator = 0, denominator = 0;
    MFGetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, &numerator, &denominator);
    ASSERT_GT(denominator, 0u);
    EXPECT_NEAR(static_cast<double>(numerator) / denominator, 60.0, 0.01);

    uint8_t previous = 0;
    int repeats = 0, next = 0;
    for (int i = 0; i < 30; ++i) {
        const Frame frame = ReadFrame(reader.Get());
        ASSERT_EQ(frame.hr, S_OK);
        EXPECT_EQ(frame.duration, 166670);
        repeats += frame.bytes.front() == previous;
        next += frame.bytes.front() == previous + 1;
        previous = frame.bytes.front();
    }
    writing = false;
    sixty.join();
    EXPECT_LE(repeats, 3 + excused) << "each sample a new frame of the writer (repeats owed to late writes: " << excused
                                    << ")";
    // Paced at 25 a second, samples would skip one or two of the writer's
    // 60 frames a second; following it, most are the very next frame.
    EXPECT_GE(next, 15 - excused) << "repeats owed to late writes: " << excused;
}

} // namespace
