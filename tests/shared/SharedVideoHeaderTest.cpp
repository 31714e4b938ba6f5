/*
 * Pins the byte layout of the shared block's header and the arithmetic that sizes a frame. One
 * test writes known values at fixed offsets of a raw image and copies that image over the header
 * struct, and another checks that a large width stays positive. The last runs FrameBytes over a
 * table of dimensions, from zero width to the largest the header can hold.
 */
#include "shared/SharedVideoHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies through memcpy, so the offset needs no alignment. The caller keeps offset plus sizeof
// value within the image.
template <typename T>
void Put(std::vector<uint8_t>& image, size_t offset, T value)
{
    std::memcpy(image.data() + offset, &value, sizeof value);
}

TEST(SharedVideoHeader, EveryFieldIsReadFromItsOffset)
{
    // The 0xEE fill makes a field read from the wrong place show a wrong value instead of a
    // plausible zero.
    std::vector<uint8_t> image(sharedvideo::kMinBlockSize, 0xEE);
    const GUID yuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    Put(image, 16, yuy2);
    Put<uint32_t>(image, 32, 4147200);
    Put<uint16_t>(image, 36, 1920);
    Put<uint16_t>(image, 38, 0xFBC8); // -1080 as 16 bits
    Put<uint16_t>(image, 40, 1);
    Put<uint16_t>(image, 42, 16);
    Put<uint16_t>(image, 44, 0x5559);
    Put<uint16_t>(image, 46, 0x1234);

    SharedVideoHeader header;
    std::memcpy(&header, image.data(), sizeof header);

    EXPECT_TRUE(IsEqualGUID(header.subtype, yuy2));
    EXPECT_EQ(header.frameSize, 4147200u);
    EXPECT_EQ(static_cast<int32_t>(header.width), 1920);
    EXPECT_EQ(static_cast<int32_t>(header.height), -1080) << "height is sign-extended";
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.bitCount, 16);
    EXPECT_EQ(static_cast<uint32_t>(header.compression), 0x5559u);
    EXPECT_EQ(header.reserved46, 0x1234);
}

TEST(SharedVideoHeader, WidthIsZeroExtended)
{
    SharedVideoHeader header{};
    // All 16 bits are set, so sign extension would give -1 here.
    header.width = 65535;
    EXPECT_EQ(static_cast<int32_t>(header.width), 65535);
}

struct FrameCase
{
    int64_t width, height, bitCount;
    uint64_t bytes;
    const char* why;
};

TEST(FrameBytes, DerivesPaddedRowsTimesAbsoluteHeight)
{
    const FrameCase cases[] = {
        {1920, 1080, 16, 1920ull * 1080 * 2, "16-bit rows need no padding"},
        {641, 480, 24, 1924ull * 480, "24-bit rows padded to 4 bytes (1923 -> 1924)"},
        {640, -480, 24, 1920ull * 480, "negative height counts its rows"},
        {1920, 1080, 12, 2880ull * 1080, "12-bit planar formats as one plane of rows"},
        {65535, 32767, 32, 65535ull * 4 * 32767, "largest header values fit 64 bits"},
        {0, 480, 24, 0, "zero width"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sharedvideo::FrameBytes(c.width, c.height, c.bitCount), c.bytes) << c.why;
}

} // namespace
