// The frame stamp that tests, tools and benchmarks decode.
#include "patterncam/PatternFrame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using patterncam::Decode;
using patterncam::FrameState;
using patterncam::Stamp;

// Checks the stamp itself, the row geometry of each format and the decoding of frames built by
// hand in byte buffers. Decode needs a stamp at the start of the first and of the last row, and
// compares the two to tell a whole frame from a torn one. DecodeBlock takes size and format from
// the header in front of the frame. The constants are the first 32 bits of the subtype GUIDs; for
// YUY2 and NV12 these are the characters of the name, lowest byte first.
constexpr uint32_t kRgb24 = 0xe436eb7d, kRgb32 = 0xe436eb7e, kYuy2 = 0x32595559, kNv12 = 0x3231564E;

TEST(PatternFrame, StampRoundTripsAndRejectsDamage)
{
    uint8_t bytes[patterncam::kStampBytes];
    // The two wide values are made of many different bytes, so a swapped or cut byte would show.
    const Stamp stamp{4242, 0x0123456789ABCDEFll, 0x01DC0000DEADBEEFull};
    patterncam::WriteStamp(bytes, stamp);
    ASSERT_EQ(patterncam::ReadStamp(bytes), stamp);
    for (size_t i = 0; i < 28; ++i) {
        // A fresh copy each round keeps exactly one byte wrong, and the flipped bit is the
        // smallest damage that byte can have.
        uint8_t damaged[sizeof bytes];
        std::memcpy(damaged, bytes, sizeof bytes);
        damaged[i] ^= 0x01;
        EXPECT_FALSE(patterncam::ReadStamp(damaged).has_value()) << "byte " << i;
    }
}

struct GeometryCase
{
    uint32_t subtype;
    int32_t width, height;
    size_t stride, rows;
};

TEST(PatternFrame, GeometryOfEachFormat)
{
    // RGB rows are padded to four bytes: 321 * 3 = 963 becomes 964. A negative height still counts
    // 240 rows, and NV12 counts only its luma rows.
    const GeometryCase cases[] = {
        {kRgb24, 640, 480, 1920, 480},   {kRgb24, 321, -240, 964, 240},   {kRgb32, 640, 480, 2560, 480},
        {kYuy2, 1920, 1080, 3840, 1080}, {kNv12, 1920, 1080, 1920, 1080},
    };
    for (const auto& c : cases) {
        const auto geometry = patterncam::GeometryFor(c.subtype, c.width, c.height);
        ASSERT_TRUE(geometry.has_value());
        EXPECT_EQ(geometry->stride, c.stride);
        EXPECT_EQ(geometry->rows, c.rows);
    }
    EXPECT_FALSE(patterncam::GeometryFor(0x47504A4D, 640, 480).has_value()) << "MJPG has no rows";
}

TEST(PatternFrame, DecodesValidTornAndUnstampedFrames)
{
    const auto geometry = *patterncam::GeometryFor(kRgb32, 64, 8);
    std::vector<uint8_t> frame(geometry.stride * geometry.rows, 0);
    EXPECT_EQ(Decode(frame.data(), frame.size(), kRgb32, 64, 8).state, FrameState::NoStamp);

    patterncam::WriteStamp(frame.data(), Stamp{7, 100, 200});
    // Rows are 64 * 4 = 256 bytes, so the last of the eight starts at 1792.
    patterncam::WriteStamp(frame.data() + 7 * geometry.stride, Stamp{7, 100, 200});
    const auto valid = Decode(frame.data(), frame.size(), kRgb32, 64, 8);
    EXPECT_EQ(valid.state, FrameState::Valid);
    EXPECT_EQ(valid.first->frameNumber, 7u);

    // Only the first row gets the new stamp, like a frame read while it was being overwritten.
    patterncam::WriteStamp(frame.data(), Stamp{8, 140, 600});
    const auto torn = Decode(frame.data(), frame.size(), kRgb32, 64, 8);
    EXPECT_EQ(torn.state, FrameState::Torn);
    EXPECT_EQ(torn.first->frameNumber, 8u);
    EXPECT_EQ(torn.last->frameNumber, 7u);

    // Both stamps are still in memory; only the stated size, one byte short, rules the last one
    // out.
    EXPECT_EQ(Decode(frame.data(), 7 * geometry.stride + patterncam::kStampBytes - 1, kRgb32, 64, 8).state,
              FrameState::NoStamp)
        << "a buffer too short for the last row's stamp is not read past its end";
}

TEST(PatternFrame, DecodesTheFrameOfABlock)
{
    const uint32_t frameSize = 64 * 4 * 20;
    std::vector<uint8_t> block(48 + frameSize, 0);
    const uint16_t width = 64, bitCount = 32;
    const int16_t height = 20;
    // Only the first four bytes of the subtype are filled in; the rest of the GUID stays zero, and
    // the frame must still decode.
    std::memcpy(&block[16], &kRgb32, 4);
    std::memcpy(&block[32], &frameSize, 4);
    std::memcpy(&block[36], &width, 2);
    std::memcpy(&block[38], &height, 2);
    std::memcpy(&block[42], &bitCount, 2);
    patterncam::WriteStamp(&block[48], Stamp{99, 1, 2});
    // Row 19 is the last of 20: 48 + 4864 = 4912, in a block of 5168 bytes.
    patterncam::WriteStamp(&block[48 + 19 * 256], Stamp{99, 1, 2});
    EXPECT_EQ(patterncam::DecodeBlock(block.data(), block.size()).state, FrameState::Valid);
    EXPECT_EQ(patterncam::DecodeBlock(block.data(), block.size() - 1).state, FrameState::NoStamp)
        << "a header claiming more than the mapping holds is not trusted";
}

} // namespace
