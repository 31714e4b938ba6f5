// frame_check's rules as tables: when a client's file passes, what counts as
// the fallback picture, and a capture that ends on the writer's last frame.
#include "tests/clients/frame_check_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using framecheck::Tally;
using framecheck::Thresholds;

TEST(FrameCheckRules, Passes)
{
    struct Case
    {
        const char* what;
        Thresholds thresholds;
        Tally tally;
        bool pass;
    };
    // The tally values stand in the order exact, torn, differing, other, advancing. A minimum of
    // 20 with -1 asks for 10 advancing frames, so 10 passes and 9 fails; the row with 15 replaces
    // that default, and 14 fails.
    const Case cases[] = {
        {"enough exact frames, half of them advancing", {20, -1, false}, {20, 3, 0, 0, 10}, true},
        {"one exact frame short", {20, -1, false}, {19, 0, 0, 0, 19}, false},
        {"fewer advancing than half the minimum", {20, -1, false}, {30, 0, 0, 0, 9}, false},
        {"an advancing minimum of its own", {20, 15, false}, {30, 0, 0, 0, 14}, false},
        {"one differing frame fails all", {20, -1, false}, {29, 0, 1, 0, 29}, false},
        {"torn and other frames are allowed", {20, -1, false}, {20, 9, 0, 9, 10}, true},
        {"fallback pictures need not advance", {30, -1, true}, {30, 0, 0, 0, 0}, true},
        {"fallback: anything else fails", {30, -1, true}, {30, 0, 0, 1, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framecheck::Passes(c.thresholds, c.tally), c.pass) << c.what;
}

TEST(FrameCheckRules, FallbackPicture)
{
    struct Case
    {
        const char* what;
        size_t nonZero;
        int bitsPerPixel;
        bool fallback;
    };
    // The limit follows the pixel size: 1600 bytes at 32 bits, 1200 at 24, so 1201 is one too
    // many. At 4 bits the division would give 0, so a pixel counts as one byte and 400 still
    // passes.
    const Case cases[] = {
        {"a disc of 20 x 20 RGB32 pixels", 20 * 20 * 4, 32, true}, {"a few pixels of the disc", 12, 24, true},
        {"more than a disc", 20 * 20 * 3 + 1, 24, false},          {"all zeros: no disc", 0, 32, false},
        {"below 8 bits a pixel, a byte each", 20 * 20, 4, true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(1560 * 700 * 4);
        // Setting every seventh byte scatters them, since the rule looks at their number and not
        // at a shape. The highest index used, 1599 * 7 = 11193, lies well inside the zeroed
        // buffer.
        for (size_t i = 0; i < c.nonZero; ++i)
            frame[i * 7] = 1;
        EXPECT_EQ(framecheck::IsFallbackPicture(frame.data(), frame.size(), c.bitsPerPixel), c.fallback) << c.what;
    }
}

TEST(FrameCheckRules, LastFrameRepeats)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> frames; // one byte a frame's first byte, frames of 4 bytes
        bool repeats;
    };
    const Case cases[] = {
        {"held on the last frame", {1, 2, 3, 3}, true}, {"only the last two", {1, 2, 2}, true},
        {"still advancing", {1, 2, 3, 4}, false},       {"an earlier repeat is not the end", {1, 1, 2}, false},
        {"one frame: nothing to repeat", {5}, false},   {"no frame", {}, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        // The three trailing bytes are the same in every frame, so the first byte alone decides
        // whether two frames match: {1, 2, 2} becomes 12 bytes whose last two groups of four are
        // equal.
        for (uint8_t first : c.frames)
            bytes.insert(bytes.end(), {first, 9, 9, 9});
        EXPECT_EQ(framecheck::LastFrameRepeats(bytes, 4), c.repeats) << c.what;
    }
    // Seven bytes leave a remainder of 3, which is refused before any bytes are compared.
    EXPECT_FALSE(framecheck::LastFrameRepeats({1, 2, 3, 4, 1, 2, 3}, 4)) << "no whole number of frames";
}

} // namespace
