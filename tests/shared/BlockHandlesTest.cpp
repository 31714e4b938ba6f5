/*
 * Checks how a row's bits are rounded up to whole 32-bit words, and how the owning wrappers for
 * mapping handles and views pass ownership on. The wrapper tests use unnamed 4096-byte mappings
 * backed by the paging file, so they can't collide with a named block. A move must empty its
 * source while the resource stays open for the new owner.
 */
#include "shared/BlockHandles.h"
#include "shared/SharedVideoHeader.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

struct StrideCase
{
    int64_t width, bitCount, stride;
    const char* why;
};

TEST(SharedRowStride, PadsEveryRowToFourBytes)
{
    // Strides are in bytes: 33 pixels of 1 bit round up to 64 bits, so 8 bytes, while 4 pixels of
    // 24 bits are exactly 96 bits, so 12.
    const StrideCase cases[] = {
        {1, 1, 4, "one bit still takes a whole 32-bit word"},
        {33, 1, 8, "33 bits spill into a second word"},
        {3, 4, 4, "sub-byte rows round up, not down"},
        {5, 8, 8, "8-bit rows padded"},
        {1, 24, 4, "24-bit: 3 bytes -> 4"},
        {4, 24, 12, "24-bit rows that fill whole words"},
        {640, 32, 2560, "32-bit rows never need padding"},
        {0, 24, 0, "zero width"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sharedvideo::RowStride<int64_t>(c.width, c.bitCount), c.stride) << c.why;
        // The same cases again in unsigned 32-bit arithmetic, which must agree with the signed
        // 64-bit result.
        EXPECT_EQ(sharedvideo::RowStride<uint32_t>(static_cast<uint32_t>(c.width), static_cast<uint32_t>(c.bitCount)),
                  static_cast<uint32_t>(c.stride))
            << c.why;
    }
}

sharedvideo::ScopedHandle PagefileMapping(DWORD bytes)
{
    return sharedvideo::ScopedHandle(
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes, nullptr));
}

TEST(SharedBlockHandles, HandleOutlivesAMoveAndClosesWithItsLastOwner)
{
    HANDLE raw = nullptr;
    {
        sharedvideo::ScopedHandle owner = PagefileMapping(4096);
        ASSERT_TRUE(owner);
        // A plain copy of the value that owns nothing, kept to query the handle once its owners
        // are gone.
        raw = owner.get();
        sharedvideo::ScopedHandle moved(std::move(owner));
        EXPECT_FALSE(owner);
        DWORD flags = 0;
        EXPECT_TRUE(GetHandleInformation(raw, &flags)) << "a move keeps the handle open";
    }
    DWORD flags = 0;
    // Handle values are reused, so nothing that opens a handle may come between the end of the
    // scope and this query.
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "the last owner closed it";
}

TEST(SharedBlockHandles, WritableViewSurvivesAMoveAndReadersSeeItsBytes)
{
    const sharedvideo::ScopedHandle mapping = PagefileMapping(4096);
    ASSERT_TRUE(mapping);
    sharedvideo::ScopedWritableView writer;
    writer.map(mapping.get(), 4096);
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer.length(), 4096u);

    sharedvideo::ScopedWritableView held;
    held = std::move(writer);
    EXPECT_FALSE(writer);
    EXPECT_EQ(writer.length(), 0u);
    ASSERT_TRUE(held);
    // Offset 100 lies within the reader's shorter 1024-byte view, and both views share the
    // section's pages, so no flush is needed.
    held.data()[100] = 0x5A;

    sharedvideo::ScopedView reader;
    reader.map(mapping.get(), 1024);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader.data()[100], 0x5A);

    MEMORY_BASIC_INFORMATION region{};
    ASSERT_NE(VirtualQuery(reader.data(), &region, sizeof region), 0u);
    EXPECT_EQ(region.Protect, static_cast<DWORD>(PAGE_READONLY)) << "readers map read-only";
}

} // namespace
