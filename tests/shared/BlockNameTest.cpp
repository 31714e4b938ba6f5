/*
 * Pins how a global block name yields its local counterpart, and which names yield none. The
 * result points into the caller's string instead of copying it, so it is valid only while that
 * string lives unchanged.
 */
#include "shared/BlockName.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct NameCase
{
    std::wstring name;
    std::optional<std::wstring> local;
    const char* why;
};

TEST(SharedBlockName, GlobalNamesHaveTheirLocalSecondPlace)
{
    const NameCase cases[] = {
        {L"Global\\VeltCam", L"VeltCam", "the prefix goes, the rest stays"},
        {L"Global\\Global\\VeltCam", L"Global\\VeltCam", "only one prefix goes"},
        {L"Global\\", L"", "a bare prefix leaves the empty name"},
        {L"VeltCam", std::nullopt, "a local name has no second place"},
        {L"Local\\VeltCam", std::nullopt, "the local prefix is not the global one"},
        {L"global\\VeltCam", std::nullopt, "the prefix is compared case-sensitively"},
        {L"Global", std::nullopt, "without its backslash it is an ordinary name"},
        {L"", std::nullopt, "empty name"},
    };
    for (const auto& c : cases) {
        const auto local = sharedvideo::LocalNameOf(c.name);
        // Must stop the test on a mismatch, because the comparison below dereferences the expected
        // name whenever a local one was returned.
        ASSERT_EQ(local.has_value(), c.local.has_value()) << c.why;
        if (local) {
            EXPECT_EQ(std::wstring(*local), *c.local) << c.why;
        }
    }
}

TEST(SharedBlockName, LocalNameIsNullTerminatedInsideTheOriginal)
{
    const std::wstring name = L"Global\\VeltCam";
    const auto local = sharedvideo::LocalNameOf(name);
    ASSERT_TRUE(local.has_value());
    // The prefix is 7 characters, six letters and the backslash; comparing pointers rather than
    // text shows that nothing was copied.
    EXPECT_EQ(local->data(), name.c_str() + 7);
    EXPECT_EQ(local->data()[local->size()], L'\0');
}

} // namespace
