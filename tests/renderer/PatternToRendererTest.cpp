// Pattern camera -> intelligent connect -> renderer, for every capability of
// the camera: the block announces the format and carries the camera's frames.
#include "tests/renderer/GraphTestSupport.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include "patterncam/PatternFormats.h"
#include "patterncam/PatternPainter.h"

namespace {

using namespace graphtest;

// Each test builds a Chain under a fresh block name, runs it and only then opens a BlockReader,
// since the reader looks the block up once, in its constructor, and copies the header there. After
// that, frames are read from the live mapping, and WaitFor polls until a stamp decodes. The
// suite's parameter is a capability index, given both to CapabilityAt for the expected values and
// to Chain::Build for the actual format. The ConnectedCamera fixture covers a format change
// between connecting and running.
class PatternToRenderer : public ComTest, public ::testing::WithParamInterface<int>
{};

// The picture the camera painted for `stamp`, laid out as the block holds it
// (bottom-up rows for a top-down RGB capability).
std::vector<uint8_t> ExpectedFrame(const patterncam::Capability& capability, const patterncam::Stamp& stamp)
{
    std::vector<uint8_t> painted(patterncam::FrameBytes(capability));
    patterncam::PaintFrame(capability, stamp, painted.data());
    if (capability.height > 0)
        return painted;
    // The row count comes from the negated height and the stride from the whole frame size, so any
    // row padding moves with its row. With height -480 and 1228800 bytes, the stride is 2560 and
    // output row 0 is painted row 479.
    const size_t rows = static_cast<size_t>(-capability.height);
    const size_t stride = painted.size() / rows;
    std::vector<uint8_t> flipped(painted.size());
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(&flipped[row * stride], &painted[(rows - 1 - row) * stride], stride);
    return flipped;
}

TEST_P(PatternToRenderer, BlockDescribesTheFormatAndCarriesAdvancingFrames)
{
    const patterncam::Capability& capability = patterncam::CapabilityAt(GetParam());
    const std::wstring name = UniqueBlockName(L"VeltPatternToRenderer");
    Chain chain;
    ASSERT_EQ(chain.Build(name, GetParam()), S_OK);
    ASSERT_EQ(chain.Run(), S_OK);

    BlockReader block(name);
    ASSERT_TRUE(block.IsOpen()) << "the block exists as soon as the renderer runs";
    const SharedVideoHeader& header = block.Header();
    EXPECT_TRUE(IsEqualGUID(header.subtype, *capability.subtype));
    EXPECT_EQ(header.width, capability.width);
    EXPECT_EQ(header.height, std::abs(capability.height)) << "published bottom-up, so the height is positive";
    EXPECT_EQ(header.bitCount, capability.bitCount);
    // The header is expected to hold just the low 16 bits of the compression code: a FOURCC such
    // as YUY2 (0x32595559) would appear as 0x5559.
    EXPECT_EQ(header.compression, capability.compression & 0xFFFF);
    EXPECT_EQ(uint64_t{header.frameSize}, sharedvideo::FrameBytes(header.width, header.height, header.bitCount));

    std::optional<patterncam::Stamp> first, later;
    ASSERT_TRUE(WaitFor([&] { return (first = block.ValidStamp()).has_value(); }));
    // A copy taken in the middle of a write may not decode, which gives no stamp, so the lambda
    // tests `later` before comparing and simply polls again.
    ASSERT_TRUE(WaitFor([&] {
        later = block.ValidStamp();
        return later && later->frameNumber > first->frameNumber;
    })) << "frame numbers advance while the graph runs";

    // The frame record states the camera's rate and counts whole frames.
    const SharedFrameRecord& record = block.Record();
    ASSERT_TRUE(sharedvideo::HasFrameRecord(record));
    // DirectShow intervals count 100 ns units, so dividing by 10 gives microseconds: 333333
    // becomes 33333.
    EXPECT_EQ(record.intervalUs, patterncam::kDefaultFrameInterval / 10);
    // `record` refers to the mapped memory and changes under the test, so the wait needs this copy
    // to compare with.
    const uint32_t counted = record.sequence;
    ASSERT_TRUE(WaitFor([&] { return block.Record().sequence != counted; })) << "each frame moves the sequence";

    // With the camera stopped the block keeps its last frame: compare it with
    // what the camera painted for that stamp.
    chain.camera->Stop();
    EXPECT_EQ(record.sequence % 2, 0u) << "the last frame is whole";
    const auto last = block.ValidStamp();
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(block.FrameCopy() == ExpectedFrame(capability, *last)) << "frame copied without damage";
    chain.renderer->Stop();
    // The reader's own handle and view keep the mapping alive, whatever the renderer releases when
    // it stops.
    EXPECT_EQ(block.ValidStamp(), last) << "readers keep the last frame after the renderer stops";
}

// Range excludes its end, so the last index is CapabilityCount() - 1.
INSTANTIATE_TEST_SUITE_P(EveryCapability, PatternToRenderer, ::testing::Range(0, patterncam::CapabilityCount()));

// This is a TEST_F on a parameterized fixture, so GetParam() has no value here and the capability
// is fixed at 0.
TEST_F(PatternToRenderer, RunsUnderTheGraphManagerToo)
{
    const std::wstring name = UniqueBlockName(L"VeltGraphManagerRun");
    Chain chain;
    ASSERT_EQ(chain.Build(name, 0), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(chain.graph.As(&control), S_OK);
    // IMediaControl::Run may return S_FALSE while filters are still changing state, so any success
    // code is accepted.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    BlockReader block(name);
    ASSERT_TRUE(block.IsOpen());
    std::optional<patterncam::Stamp> first, later;
    ASSERT_TRUE(WaitFor([&] { return (first = block.ValidStamp()).has_value(); }));
    ASSERT_TRUE(WaitFor([&] {
        later = block.ValidStamp();
        return later && later->frameNumber > first->frameNumber;
    }));
    EXPECT_TRUE(SUCCEEDED(control->Stop()));
}

} // namespace

namespace {

using namespace graphtest;

class ConnectedCamera : public ComTest
{};

TEST_F(ConnectedCamera, SetFormatReconnectsWithTheNewFormat)
{
    const std::wstring name = UniqueBlockName(L"VeltReconnect");
    Chain chain;
    ASSERT_EQ(chain.Build(name, 0), S_OK); // 640 x 480 RGB24
    ComPtr<IAMStreamConfig> streamConfig;
    ASSERT_EQ(FirstPin(chain.camera.Get()).As(&streamConfig), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(streamConfig->GetStreamCaps(1, &type, reinterpret_cast<BYTE*>(&caps)), S_OK); // RGB32
    // A failed EXPECT lets the test go on, so the media type is still freed. The caller owns it:
    // first the format block, then the structure that points to it.
    EXPECT_EQ(streamConfig->SetFormat(type), S_OK);
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);

    ASSERT_EQ(chain.Run(), S_OK);
    BlockReader block(name);
    ASSERT_TRUE(block.IsOpen());
    // Build connected with 24 bits, so 32 shows that the new format reached the renderer.
    EXPECT_EQ(block.Header().bitCount, 32) << "the renderer was reconnected with the new format";
    EXPECT_TRUE(WaitFor([&] { return block.ValidStamp().has_value(); }));

    ASSERT_EQ(streamConfig->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    // The chain is still running here, and the camera must refuse a new format until it is
    // stopped.
    EXPECT_EQ(streamConfig->SetFormat(type), VFW_E_NOT_STOPPED);
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);
}

} // namespace
