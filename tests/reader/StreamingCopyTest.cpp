// The frame copy: every byte arrives, whatever the size and the alignment of
// either end, on both sides of the streaming threshold, and nothing past the
// end is touched.
#include "reader/StreamingCopy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(StreamingCopy, CopiesEveryByteAndNothingMore)
{
    constexpr size_t kLarge = blockreader::kStreamingCopyFromBytes;
    struct Case
    {
        size_t bytes;
        size_t fromOffset, toOffset; // misalignment of either end
    };
    const Case cases[] = {
        {0, 0, 0},           {1, 3, 5},      {4147200, 0, 0},  {4147200, 48, 0},
        {kLarge - 1, 0, 0},  {kLarge, 0, 0}, {kLarge, 1, 7},   {kLarge + 63, 15, 9},
        {kLarge + 1, 16, 1}, {614400, 0, 0}, {3110400, 5, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes, offsets " << c.fromOffset << "/" << c.toOffset);
        std::vector<uint8_t> from(c.bytes + c.fromOffset);
        for (size_t i = 0; i < from.size(); ++i)
            from[i] = static_cast<uint8_t>(i * 131 + (i >> 11));
        std::vector<uint8_t> to(c.bytes + c.toOffset + 64, 0xA5);
        blockreader::CopyFrame(to.data() + c.toOffset, from.data() + c.fromOffset, c.bytes);
        for (size_t i = 0; i < c.toOffset; ++i)
            ASSERT_EQ(to[i], 0xA5) << "before the destination, at " << i;
        for (size_t i = 0; i < c.bytes; ++i)
            ASSERT_EQ(to[c.toOffset + i], from[c.fromOffset + i]) << "at " << i;
        for (size_t i = c.toOffset + c.bytes; i < to.size(); ++i)
            ASSERT_EQ(to[i], 0xA5) << "past the end, at " << i;
    }
}

} // namespace
