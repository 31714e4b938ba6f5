// The moving disc: where it goes and that it never leaves the buffer.
#include "reader/FallbackPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using blockreader::FallbackPicture;

namespace {

TEST(ReaderFallbackPicture, DiscStaysWithinTheFrameAtEveryTime)
{
    FallbackPicture picture(64, 48);
    // Times are in 100 ns units, as 10 ms is 100000. Negative values and both ends of int64_t are
    // included because a remainder can come out negative and INT64_MIN has no positive
    // counterpart.
    const int64_t times[] = {0, -400000, 10000, 123456789, INT64_MAX, INT64_MIN, -1};
    for (int64_t t : times) {
        picture.MoveTo(t);
        EXPECT_GE(picture.X(), 0);
        EXPECT_LE(picture.X(), 64 - 20);
        EXPECT_GE(picture.Y(), 0);
        EXPECT_LE(picture.Y(), 48 - 20);
    }
    // 200 steps of 10 ms at one pixel each: more than the 44 pixels of travel across and the 28
    // down, so the disc has to meet the edges several times.
    for (int64_t t = 0; t < 20000000; t += 100000) {
        picture.MoveTo(t);
        ASSERT_LE(picture.X(), 44);
        ASSERT_LE(picture.Y(), 28);
    }
}

TEST(ReaderFallbackPicture, DiscMovesOnePixelPerTenMilliseconds)
{
    // With 980 pixels of travel each way, one step is small against the path; the direction is
    // left open by comparing absolute differences.
    FallbackPicture picture(1000, 1000);
    picture.MoveTo(0);
    const int x0 = picture.X();
    const int y0 = picture.Y();
    picture.MoveTo(100000); // 10 ms
    EXPECT_EQ(std::abs(picture.X() - x0), 1);
    EXPECT_EQ(std::abs(picture.Y() - y0), 1);
}

// Guard bytes around the buffer catch any write outside it.
struct GuardedBuffer
{
    // A stray write is noticed only within this distance of the buffer, and only if its value
    // differs from 0xAB.
    static constexpr size_t kGuard = 4096;
    std::vector<uint8_t> bytes;
    size_t size;
    explicit GuardedBuffer(size_t n) : bytes(n + 2 * kGuard, 0xAB), size(n)
    {
        std::fill(bytes.begin() + kGuard, bytes.begin() + kGuard + n, 0);
    }
    // Valid even for a size of zero, where it points straight at the rear guard.
    uint8_t* Data() { return bytes.data() + kGuard; }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes[i] != 0xAB || bytes[kGuard + size + i] != 0xAB)
                return false;
        return true;
    }
    // Counts non-zero bytes, not pixels, so a zero byte in the colour goes uncounted.
    size_t Painted() const
    {
        size_t n = 0;
        for (size_t i = 0; i < size; ++i)
            n += bytes[kGuard + i] != 0;
        return n;
    }
};

TEST(ReaderFallbackPicture, DrawingNeverLeavesTheBuffer)
{
    const uint8_t colour[4] = {1, 2, 3, 4};
    struct Case
    {
        const char* what;
        int width, height, pixelSize;
        size_t bufferSize;
    };
    // In the third case a row takes 1560 * 4 = 6240 bytes, so the 614400-byte buffer ends within
    // row 98 of 700: drawing must be bounded by the buffer size, not just the picture's.
    const Case cases[] = {
        {"frame as large as the disc", 20, 20, 4, 20 * 20 * 4},
        {"frame smaller than the disc", 8, 6, 4, 8 * 6 * 4},
        {"picture larger than the buffer", 1560, 700, 4, 640 * 480 * 2},
        {"buffer of zero bytes", 64, 64, 3, 0},
        {"width of zero", 0, 64, 4, 1024},
        {"negative size", -40, -40, 2, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FallbackPicture picture(c.width, c.height);
        for (int64_t t : {int64_t(0), int64_t(55550000), int64_t(987654321)}) {
            // A fresh buffer for each time, so damage from one draw can't show up in the next.
            GuardedBuffer buffer(c.bufferSize);
            picture.MoveTo(t);
            picture.Draw(buffer.Data(), buffer.size, colour, c.pixelSize);
            EXPECT_TRUE(buffer.GuardsIntact());
        }
    }
}

TEST(ReaderFallbackPicture, DiscIsARoundPatchOfTheColour)
{
    const uint8_t colour[4] = {0x00, 0xFF, 0xFF, 0x00};
    FallbackPicture picture(100, 80);
    picture.MoveTo(0);
    GuardedBuffer buffer(100 * 80 * 4);
    picture.Draw(buffer.Data(), buffer.size, colour, 4);
    // Every pixel of the 20 × 20 square closer than 10 to its centre.
    int inside = 0;
    // The comparison is strict: an offset of (6, 8) gives exactly 100 and stays out. The count is
    // 305.
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c)
            inside += (r - 10) * (r - 10) + (c - 10) * (c - 10) < 100;
    const uint8_t* centre = buffer.Data() + ((picture.Y() + 10) * 100 + picture.X() + 10) * 4;
    EXPECT_EQ(centre[1], 0xFF);
    EXPECT_EQ(centre[2], 0xFF);
    size_t painted = 0;
    // Looks at byte 1 of each pixel, since bytes 0 and 3 of this colour equal the zeroed
    // background.
    for (size_t i = 0; i < buffer.size; i += 4)
        painted += buffer.Data()[i + 1] == 0xFF;
    EXPECT_EQ(painted, static_cast<size_t>(inside));
}

TEST(ReaderFallbackPicture, NoPixelSizeDrawsNothing)
{
    // No byte is zero, so Painted would count any byte drawn.
    const uint8_t colour[4] = {9, 9, 9, 9};
    FallbackPicture picture(64, 64);
    GuardedBuffer buffer(64 * 64 * 2);
    picture.Draw(buffer.Data(), buffer.size, colour, 0);
    EXPECT_EQ(buffer.Painted(), 0u);
}

} // namespace
