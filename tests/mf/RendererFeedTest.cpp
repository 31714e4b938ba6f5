// The Media Foundation source behind the real writer: pattern camera ->
// "SharedMem server" -> block -> source reader. Every sample must be one
// frame the pattern camera painted, byte for byte: the renderer keeps its
// frame record, so not even a torn copy is allowed.
#include "tests/mf/MFTestSupport.h"
#include "tests/renderer/GraphTestSupport.h"

#include "patterncam/PatternFormats.h"
#include "patterncam/PatternPainter.h"

#include <uuids.h>

namespace {

using namespace mftest;

class MFRendererFeed : public MFTest
{};

TEST_F(MFRendererFeed, SamplesAreThePatternCamerasFramesByteForByte)
{
    struct Case
    {
        const wchar_t* format;
        const GUID* nativeSubtype;
    };
    const Case cases[] = {
        {L"RGB24-640x480", &MFVideoFormat_RGB24},
        {L"YUY2-1280x720", &MFVideoFormat_YUY2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << std::string(c.format, c.format + wcslen(c.format)));
        const int index = patterncam::CapabilityFromArgument(c.format);
        ASSERT_GE(index, 0);
        const patterncam::Capability& capability = patterncam::CapabilityAt(index);
        const uint32_t frameBytes = patterncam::FrameBytes(capability);

        const std::wstring name = graphtest::UniqueBlockName(L"VeltMFFeed");
        graphtest::Chain feed;
        ASSERT_EQ(feed.Build(name, index), S_OK);
        ASSERT_EQ(feed.Run(), S_OK);
        ASSERT_EQ(graphtest::BlockReader(name).Header().frameSize, frameBytes) << "the renderer publishes the format";

        auto source = CreateSource(7, name);
        ASSERT_TRUE(source);
        auto reader = CreateReader(source.Get());
        ASSERT_TRUE(reader);
        // The block's own type: first on an NV12 block, after NV12 on any other;
        // the pattern's frames are its bytes, so the client asks for it.
        const auto types = NativeTypes(reader.Get());
        const size_t own = IsEqualGUID(*c.nativeSubtype, MFVideoFormat_NV12) ? 0 : 1;
        ASSERT_GT(types.size(), own);
        EXPECT_TRUE(IsEqualGUID(types[own].subtype, *c.nativeSubtype));
        ASSERT_TRUE(SelectNativeType(reader.Get(), *c.nativeSubtype));

        std::vector<uint8_t> expected(frameBytes);
        uint32_t previous = 0;
        int advancing = 0;
        // The block holds a cleared frame until the camera's first one.
        Frame frame = ReadFrame(reader.Get());
        for (int i = 0; i < 25 && frame.hr == S_OK && frame.bytes.size() == frameBytes &&
                        !patterncam::ReadStamp(frame.bytes.data());
             ++i)
            frame = ReadFrame(reader.Get());
        for (int i = 0; i < 15; ++i, frame = ReadFrame(reader.Get())) {
            ASSERT_EQ(frame.hr, S_OK);
            ASSERT_EQ(frame.bytes.size(), frameBytes);
            const auto decoded = patterncam::Decode(frame.bytes.data(), frame.bytes.size(), capability.subtype->Data1,
                                                    capability.width, capability.height);
            ASSERT_EQ(decoded.state, patterncam::FrameState::Valid) << "sample " << i << " is one pattern frame";
            patterncam::PaintFrame(capability, *decoded.first, expected.data());
            EXPECT_EQ(frame.bytes, expected) << "sample " << i << " is frame " << decoded.first->frameNumber;
            advancing += decoded.first->frameNumber > previous;
            previous = decoded.first->frameNumber;
        }
        EXPECT_GE(advancing, 5) << "the frames advance";
        reader.Reset();
        source.Reset();
        feed.Stop();
    }
}

} // namespace
