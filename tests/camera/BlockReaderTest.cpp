// Reading the block: names, header snapshots, and headers that lie.
#include "tests/camera/CaptureGraph.h"
#include "tests/camera/HostileHeaders.h"
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include <algorithm>

using namespace tamseltest;

namespace {

class CameraBlockReader : public ComTest
{};

// A writer without the right to create global objects publishes locally.
TEST_F(CameraBlockReader, GlobalNameFallsBackToTheLocalNamespace)
{
    const std::wstring local = UniqueBlockName(L"local").substr(7);
    TestWriter writer(local, 4096);
    writer.Publish(kYuy2, 1000, 320, 240, 16);
    TestCamera camera(L"Global\\" + local);
    EXPECT_EQ(camera.pin->HeaderCopy().subtype, kYuy2);
    EXPECT_EQ(camera.pin->Width(), 320);
}

TEST_F(CameraBlockReader, CaseDifferentPrefixGetsNoSecondAttempt)
{
    const std::wstring local = UniqueBlockName(L"case").substr(7);
    TestWriter writer(local, 4096);
    writer.Publish(kYuy2, 1000, 320, 240, 16);
    TestCamera camera(L"global\\" + local);
    EXPECT_EQ(camera.pin->HeaderCopy().frameSize, 0u);
    EXPECT_EQ(camera.pin->Width(), 1560);
}

// Every case either refuses the connection or streams fallback pictures;
// none may read outside the mapping (which would end the process).
TEST_F(CameraBlockReader, HostileHeadersNeverReadOutsideTheMapping)
{
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"hostile");
        TestWriter writer(name, c.blockSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(MEDIASUBTYPE_RGB32, c.frameSize, c.width, c.height, c.bitCount);
        writer.WritePattern(static_cast<uint32_t>(std::min<uint64_t>(writer.FrameCapacity(), 64 * 48 * 4)), 7);
        TestCamera camera(name);
        CaptureGraph graph;
        if (FAILED(graph.Build(camera.filter.Get())))
            continue;
        if (FAILED(graph.Run()))
            continue;
        graph.WaitForSamples(3, 5000);
        graph.Stop();
        const auto frame = graph.LastFrame();
        const std::vector<uint8_t> pattern(writer.Frame(),
                                           writer.Frame() + std::min<size_t>(frame.size(), writer.FrameCapacity()));
        EXPECT_FALSE(!frame.empty() && frame.size() <= writer.FrameCapacity() &&
                     std::equal(pattern.begin(), pattern.end(), frame.begin()));
    }
}

// The header seen at Run states a larger frame than the view was mapped for
// (its length comes from the earlier read): the view is mapped again at the
// new length when the block holds it, and nothing is copied when it does not.
TEST_F(CameraBlockReader, FrameGrownSinceTheLastReadIsMappedAgainOrNotCopied)
{
    const uint32_t size = 640 * 480 * 2;
    struct Case
    {
        const char* what;
        uint64_t blockSize;
        bool copied;
    };
    const Case cases[] = {
        {"block holds the grown frame", 48 + size, true},
        {"block shorter than the grown frame", 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"grown");
        TestWriter writer(name, c.blockSize);
        writer.Publish(kYuy2, 100, 640, 480, 16); // connects at 640 × 480; the view would be 48 + 100 bytes
        writer.WritePattern(static_cast<uint32_t>(std::min<uint64_t>(size, writer.FrameCapacity())), 11);
        TestCamera camera(name);
        CaptureGraph graph;
        ASSERT_EQ(graph.Build(camera.filter.Get()), S_OK);
        writer.Header().frameSize = size; // now equals the sample size
        ASSERT_EQ(graph.Run(), S_OK);
        ASSERT_TRUE(graph.WaitForSamples(3));
        EXPECT_EQ(camera.pin->HeaderCopy().frameSize, size);
        const auto frame = graph.LastFrame();
        ASSERT_EQ(frame.size(), size);
        if (c.copied) {
            EXPECT_TRUE(std::equal(frame.begin(), frame.end(), writer.Frame()));
        } else {
            EXPECT_GT(std::count(frame.begin(), frame.end(), 0), static_cast<long>(size / 2));
        }
    }
}

} // namespace
