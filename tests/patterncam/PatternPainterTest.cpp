// Every capability's picture carries decodable stamps and moves.
#include "patterncam/PatternFormats.h"
#include "patterncam/PatternPainter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs over the whole capability table: each entry is painted twice with neighbouring stamps,
// decoded with its own subtype and size, and compared row against row. The other tests pin the
// table itself, its frame sizes and the arguments that select an entry. Indexes in the expected
// values are positions in that table, so reordering it breaks them.
TEST(PatternPainter, EveryCapabilityPaintsAStampedMovingPicture)
{
    for (int i = 0; i < patterncam::CapabilityCount(); ++i) {
        SCOPED_TRACE(i);
        const patterncam::Capability& capability = patterncam::CapabilityAt(i);
        const uint32_t bytes = patterncam::FrameBytes(capability);
        // PaintFrame is given no buffer size, so the buffer must hold all of FrameBytes.
        std::vector<uint8_t> first(bytes), second(bytes);
        const patterncam::Stamp stamp{12, 34, 56};
        patterncam::PaintFrame(capability, stamp, first.data());
        patterncam::PaintFrame(capability, patterncam::Stamp{13, 35, 57}, second.data());

        const auto decoded = patterncam::Decode(first.data(), first.size(), capability.subtype->Data1, capability.width,
                                                capability.height);
        EXPECT_EQ(decoded.state, patterncam::FrameState::Valid);
        // Stops here if there is no stamp, since the next line dereferences it.
        ASSERT_TRUE(decoded.first.has_value());
        EXPECT_EQ(*decoded.first, stamp);

        // Beyond the stamps, the picture itself changes from frame to frame:
        // a middle row of the scrolling bars differs.
        const auto geometry = *patterncam::GeometryFor(capability.subtype->Data1, capability.width, capability.height);
        // For NV12 at 1920 x 1080 this is 540 * 1920 = 1036800, inside the luma plane, because the
        // geometry leaves the chroma rows out.
        const size_t middle = (geometry.rows / 2) * geometry.stride;
        EXPECT_NE(std::vector<uint8_t>(first.begin() + middle, first.begin() + middle + geometry.stride),
                  std::vector<uint8_t>(second.begin() + middle, second.begin() + middle + geometry.stride));
    }
}

struct SizeCase
{
    int index;
    uint32_t bytes;
};

TEST(PatternFormats, FrameSizesOfTheTable)
{
    // NV12 adds half a byte of chroma per pixel to its luma, hence 3 / 2: 3110400 bytes at 1920 x
    // 1080.
    const SizeCase cases[] = {
        {0, 640 * 480 * 3},   {1, 640 * 480 * 4},       {2, 1280 * 720 * 2},
        {3, 1920 * 1080 * 2}, {4, 1920 * 1080 * 3 / 2}, {5, 320 * 240 * 3},
    };
    // Must hold before the loop indexes the table; an entry added there needs its size added
    // above.
    ASSERT_EQ(patterncam::CapabilityCount(), 6);
    for (const auto& c : cases)
        EXPECT_EQ(patterncam::FrameBytes(patterncam::CapabilityAt(c.index)), c.bytes) << c.index;
}

struct ArgumentCase
{
    const wchar_t* argument;
    int index; // -1: names no capability
};

// Scripts name formats; the index form stays for older callers.
TEST(PatternFormats, ArgumentsNameCapabilities)
{
    // Letter case does not matter. An index must be the whole argument, so "3x" fails, and "6" is
    // one past the last entry. "YUY2" alone fails because two sizes carry that format.
    const ArgumentCase cases[] = {
        {L"RGB24-640x480", 0},
        {L"YUY2-1920x1080", 3},
        {L"yuy2-1280x720", 2},
        {L"RGB24-320x240-topdown", 5},
        {L"NV12-1920x1080", 4},
        {L"3", 3},
        {L"0", 0},
        {L"6", -1},
        {L"-1", -1},
        {L"3x", -1},
        {L"YUY2", -1},
        {L"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patterncam::CapabilityFromArgument(c.argument), c.index) << c.argument;
    // Each name must lead back to its own index, which also proves that no two entries share a
    // name.
    for (int i = 0; i < patterncam::CapabilityCount(); ++i)
        EXPECT_EQ(patterncam::CapabilityFromArgument(patterncam::CapabilityAt(i).name), i);
}

} // namespace
