// Frames through a client graph (camera → Sample Grabber → Null Renderer)
// with the real filter graph manager.
#include "tests/camera/CaptureGraph.h"
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include <algorithm>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

constexpr uint16_t kWidth = 64;
constexpr int16_t kHeight = 48;
// 64 × 48 × 2 = 6144 bytes; the RGB32 frame below takes 12288.
constexpr uint32_t kYuy2Size = kWidth * kHeight * 2;
constexpr uint32_t kRgb32Size = kWidth * kHeight * 4;

class CameraFrames : public ComTest
{};

// Copies the frame area as it is at the time of the call, so the writer must still exist and its
// block must hold `size` bytes.
std::vector<uint8_t> Expected(TestWriter& writer, uint32_t size)
{
    return std::vector<uint8_t>(writer.Frame(), writer.Frame() + size);
}

// A fallback frame: zeros, plus a disc made of `colour` pixels.
void ExpectFallbackPicture(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& colour)
{
    // The length of `colour` is also the pixel size: four bytes for RGB32, one for RGB8.
    const size_t pixelSize = colour.size();
    ASSERT_EQ(frame.size() % pixelSize, 0u);
    size_t discPixels = 0;
    for (size_t i = 0; i < frame.size(); i += pixelSize) {
        const bool zero =
            std::all_of(frame.begin() + i, frame.begin() + i + pixelSize, [](uint8_t b) { return b == 0; });
        if (zero)
            continue;
        // A pixel that is not all zero must match the colour in each byte, so a single stray byte
        // fails the test.
        ASSERT_TRUE(std::equal(colour.begin(), colour.end(), frame.begin() + i)) << "pixel " << i / pixelSize;
        ++discPixels;
    }
    // Counts the grid points less than 10 away from (10, 10). Row 0 gives none, as its distance
    // squared is at least 100; row 10 gives the 19 columns 1 to 19; the sum is 305. Only the
    // number of coloured pixels is compared, not where they lie.
    int inside = 0;
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            inside += (r - 10) * (r - 10) + (c - 10) * (c - 10) < 100;
    EXPECT_EQ(discPixels, static_cast<size_t>(inside));
}

TEST_F(CameraFrames, ClientReceivesTheWritersFrameByteForByte)
{
    const std::wstring name = UniqueBlockName(L"frame");
    // 48 header bytes and 6144 frame bytes: the frame ends exactly at the end of the block, so a
    // reader that asks for one byte more than it needs would fail here.
    TestWriter writer(name, 48 + kYuy2Size);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, kYuy2Size, kWidth, kHeight, 16);
    writer.WritePattern(kYuy2Size, 1);

    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    AM_MEDIA_TYPE connected = graph.ConnectionType();
    EXPECT_EQ(connected.subtype, kYuy2);
    FreeMediaType(connected);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(3));
    EXPECT_EQ(graph.LastFrame(), Expected(writer, kYuy2Size));

    writer.WritePattern(kYuy2Size, 99); // frames are written in place, without a signal
    // Waiting for three samples, not one, lets a sample pass that was filled before or during the
    // rewrite.
    ASSERT_TRUE(graph.WaitForSamples(3));
    EXPECT_EQ(graph.LastFrame(), Expected(writer, kYuy2Size));

    // Samples are stamped back to back, one frame interval each.
    const auto times = graph.SampleTimes();
    // Starts at 1 because each sample is compared with the one before. Times are in units of 100
    // ns, so 400000 is 40 ms, or 25 frames per second.
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(times[i].first, times[i - 1].second);
        EXPECT_EQ(times[i].second - times[i].first, 400000);
    }
    EXPECT_EQ(graph.Stop(), S_OK);
    // Stop must also let go of the block, or a writer could not replace it under the same name.
    EXPECT_FALSE(camera.pin->IsBlockOpen());
}

TEST_F(CameraFrames, FallbackPictureIsZerosAndADiscOfTheDepthsColour)
{
    struct Case
    {
        int index; // into the offered list
        std::vector<uint8_t> colour;
    };
    const Case cases[] = {
        {0, {0x00, 0xFF, 0xFF, 0x00}}, // RGB32: yellow
        {1, {0x00, 0xFF, 0x00}},       // RGB24: green
        {2, {0xF8, 0x00}},             // RGB565: blue
        {3, {0xF8, 0x00}},             // RGB555
        {4, {0x0A}},                   // RGB8: palette entry 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // No writer publishes under this name, so there is no frame to copy and the camera has to
        // draw its own picture.
        TestCamera camera(UniqueBlockName(L"fallback"));
        camera.config->SetWidth(kWidth);
        camera.config->SetHeight(kHeight);
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(camera.pin->GetStreamCaps(c.index, &type, nullptr), S_OK);
        CaptureGraph graph;
        // Build hands the type on to the grabber, so it may be freed only after this call;
        // GetStreamCaps gave its ownership to the test.
        ASSERT_EQ(graph.Build(camera.filter.Get(), type), S_OK);
        DeleteMediaType(type);
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_TRUE(graph.WaitForSamples(2));
        ExpectFallbackPicture(graph.LastFrame(), c.colour);
        graph.Stop();
    }
}

TEST_F(CameraFrames, BlockOfADepthWithoutColourGivesZeroFilledSamples)
{
    const std::wstring name = UniqueBlockName(L"nv12");
    const GUID nv12 = {0x3231564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    // 12 bits per pixel: 64 × 48 × 12 / 8 = 4608 bytes.
    const uint32_t size = kWidth * kHeight * 12 / 8;
    TestWriter writer(name, 4096 + size);
    // The block has room for the stated 4609 bytes, so it is not the block's size that rules the
    // frame out but the sample's 4608 bytes.
    writer.Publish(nv12, size + 1, kWidth, kHeight, 12); // a frame that never fits: fallback only
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(2));
    const auto frame = graph.LastFrame();
    EXPECT_EQ(frame.size(), size);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(CameraFrames, RunPauseRunKeepsTheBlockOpenedAtTheFirstRun)
{
    const std::wstring name = UniqueBlockName(L"rpr");
    TestWriter writer(name, 4096 + kYuy2Size);
    writer.Publish(kYuy2, kYuy2Size, kWidth, kHeight, 16);
    writer.WritePattern(kYuy2Size, 5);
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(2));
    ASSERT_EQ(graph.Pause(), S_OK);
    // A re-opened block would re-read this header and stop copying.
    writer.Header().frameSize = kYuy2Size + 2;
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(3));
    // Still 6144 although the block said 6146 during the second Run: the snapshot comes from the
    // first Run, and Pause did not discard it.
    EXPECT_EQ(camera.pin->HeaderCopy().frameSize, kYuy2Size);
    // While the block states another format its frames are not copied; once it
    // is back, the view mapped at the first Run delivers them again.
    writer.Header().frameSize = kYuy2Size;
    ASSERT_TRUE(graph.WaitForSamples(3));
    EXPECT_EQ(graph.LastFrame(), Expected(writer, kYuy2Size));
}

TEST_F(CameraFrames, BlockCreatedAfterRunIsSeenOnlyAfterStopAndRun)
{
    const std::wstring name = UniqueBlockName(L"late");
    TestCamera camera(name);
    // There is no header yet to take a size from, so the size is configured by hand. It has to
    // equal what the writer publishes later, or the connection would not fit the frame.
    camera.config->SetWidth(kWidth);
    camera.config->SetHeight(kHeight);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK); // RGB32, the first offered type
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(2));

    TestWriter writer(name, 4096 + kRgb32Size);
    writer.Publish(MEDIASUBTYPE_RGB32, kRgb32Size, kWidth, kHeight, 32);
    writer.WritePattern(kRgb32Size, 3);
    // The block now exists and matches the connection, yet the running camera must not pick it up:
    // the name is not tried again during a run.
    ASSERT_TRUE(graph.WaitForSamples(3));
    ExpectFallbackPicture(graph.LastFrame(), {0x00, 0xFF, 0xFF, 0x00});

    // Stop ends the run, so the next Run looks the name up afresh. The graph stays connected in
    // between, with the type agreed before the block existed.
    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(3));
    EXPECT_EQ(graph.LastFrame(), Expected(writer, kRgb32Size));
}

TEST_F(CameraFrames, WriterThatChangesFormatDuringARunGetsTheFallbackPicture)
{
    const std::wstring name = UniqueBlockName(L"reformat");
    const GUID uyvy = {0x59565955, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    TestWriter writer(name, 4096 + kYuy2Size);
    writer.Publish(kYuy2, kYuy2Size, kWidth, kHeight, 16);
    writer.WritePattern(kYuy2Size, 7);
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(2));
    ASSERT_EQ(graph.LastFrame(), Expected(writer, kYuy2Size));

    // Same frame size, other layout: the samples still fit, but the frame
    // would be misread by this connection's type.
    writer.Publish(uyvy, kYuy2Size, kWidth, kHeight, 16);
    // By the third sample, one filled before the format changed can no longer be the last.
    ASSERT_TRUE(graph.WaitForSamples(3));
    const auto frame = graph.LastFrame();
    EXPECT_NE(frame, Expected(writer, kYuy2Size));
    // The frame is 6144 bytes, so more than 3072 must be zero. A disc of 305 two-byte pixels
    // covers at most 610 bytes, which leaves ample room.
    EXPECT_GT(std::count(frame.begin(), frame.end(), 0), static_cast<long>(frame.size() / 2));
}

TEST_F(CameraFrames, WriterThatEndsLeavesItsLastFrameUntilStop)
{
    const std::wstring name = UniqueBlockName(L"gone");
    // Held by pointer so that the writer can be destroyed in the middle of the run.
    auto writer = std::make_unique<TestWriter>(name, 4096 + kYuy2Size);
    writer->Publish(kYuy2, kYuy2Size, kWidth, kHeight, 16);
    writer->WritePattern(kYuy2Size, 42);
    // Copied now, because the writer's view of the frame is gone after the reset below.
    const auto last = Expected(*writer, kYuy2Size);
    TestCamera camera(name);
    CaptureGraph graph;
    ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(2));
    // Windows keeps a named mapping alive while a handle or view of it remains, so the camera can
    // go on reading the last frame after the writer has closed its own.
    writer.reset();
    ASSERT_TRUE(graph.WaitForSamples(3));
    EXPECT_EQ(graph.LastFrame(), last);
    ASSERT_TRUE(graph.WaitForSamples(2));
    EXPECT_EQ(graph.LastFrame(), last);

    // The camera's handle was the last one: after Stop the block is gone.
    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(graph.WaitForSamples(3));
    // The name no longer leads to a block, so this Run maps nothing. The connection still has its
    // old type and size, and samples keep coming with the fallback picture.
    EXPECT_FALSE(camera.pin->IsViewMapped());
    const auto frame = graph.LastFrame();
    EXPECT_NE(frame, last);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0) > static_cast<long>(frame.size() / 2), true);
}

} // namespace
