// CMediaType and the AM_MEDIA_TYPE helpers own their format block and pUnk.
#include "tests/dshow/test_support.h"

namespace {

// Counts references so a test can see who holds pUnk.
class CountedUnknown : public IUnknown
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // The refused interface leaves *ppv null, as COM asks of a failed query.
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    // Release deletes nothing: the object lives on the test's stack, so the count may fall without
    // ending its life.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    // Starts at 1 for the test's own reference, which is why the checks subtract one to get the
    // number of media types holding pUnk.
    LONG refs = 1;
};

TEST(KitMediaTypeTest, CopiesOwnTheirFormatBlockAndReferencePUnk)
{
    CountedUnknown unknown;
    CMediaType original;
    FillTestVideoType(&original, kDefaultFrameInterval);
    original.pUnk = &unknown;
    // Writing the raw pointer takes no reference, so this AddRef supplies the one original gives
    // back when it is freed.
    unknown.AddRef();
    {
        CMediaType copy(original);
        CMediaType assigned;
        assigned = original;
        // original, copy and assigned hold one reference each: refs is 4, less the test's own
        // makes 3.
        EXPECT_EQ(3, unknown.refs - 1);
        EXPECT_NE(original.Format(), copy.Format());
        EXPECT_NE(original.Format(), assigned.Format());
        EXPECT_TRUE(copy == original);
        // Changing the original's format leaves the copies alone.
        reinterpret_cast<VIDEOINFOHEADER*>(original.Format())->bmiHeader.biWidth = 1;
        EXPECT_FALSE(copy == original);
        EXPECT_TRUE(copy == assigned);

        AM_MEDIA_TYPE* task = CreateMediaType(&copy);
        ASSERT_NE(nullptr, task);
        // The task-allocated type is the fourth holder, so it took its own reference and format
        // block.
        EXPECT_EQ(4, unknown.refs - 1);
        EXPECT_NE(copy.Format(), task->pbFormat);
        DeleteMediaType(task);
        EXPECT_EQ(3, unknown.refs - 1);
    }
    // Leaving the scope destroyed copy and assigned, so original is the one media type still
    // holding pUnk.
    EXPECT_EQ(1, unknown.refs - 1);
    FreeMediaType(original);
    EXPECT_EQ(nullptr, original.pUnk);
    EXPECT_EQ(nullptr, original.Format());
    EXPECT_EQ(0u, original.FormatLength());
    // No subtraction here: the 1 left is the test's own reference.
    EXPECT_EQ(1, unknown.refs);
}

TEST(KitMediaTypeTest, SelfAssignmentKeepsTheType)
{
    CMediaType type;
    FillTestVideoType(&type, kDefaultFrameInterval);
    CMediaType& same = type;
    // Both sides share one format block, so an assignment that freed the old block before copying
    // would read freed memory.
    type = same;
    ASSERT_NE(nullptr, type.Format());
    EXPECT_EQ(kTestWidth, reinterpret_cast<VIDEOINFOHEADER*>(type.Format())->bmiHeader.biWidth);
}

TEST(KitMediaTypeTest, EqualityAndPartialMatchLookAtTypesAndFormat)
{
    CMediaType full;
    FillTestVideoType(&full, kDefaultFrameInterval);
    CMediaType otherInterval;
    FillTestVideoType(&otherInterval, kDefaultFrameInterval * 2);
    CMediaType videoOnly(&MEDIATYPE_Video);
    CMediaType audioOnly(&MEDIATYPE_Audio);
    // The copy brings the format block along, so full and rgb24 differ in subtype alone.
    CMediaType rgb24 = full;
    rgb24.SetSubtype(&MEDIASUBTYPE_RGB24);

    struct Case
    {
        const char* name;
        const CMediaType& type;
        const CMediaType& other;
        bool equal;
        bool matchesPartial;
    } cases[] = {
        {"same type", full, full, true, true},
        {"format differs", full, otherInterval, false, false},
        {"major type only", full, videoOnly, false, true},
        {"other major type", full, audioOnly, false, false},
        {"subtype differs", full, rgb24, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.equal, bool(c.type == c.other));
        // Fields that other leaves unset count as wildcards: videoOnly names just a major type, so
        // full matches it partially without being equal to it.
        EXPECT_EQ(c.matchesPartial, bool(c.type.MatchesPartial(&c.other)));
    }
    EXPECT_TRUE(videoOnly.IsPartiallySpecified());
    EXPECT_FALSE(full.IsPartiallySpecified());
    EXPECT_TRUE(full.IsValid());
    EXPECT_FALSE(CMediaType().IsValid());
}

TEST(KitMediaTypeTest, FormatBufferGrowsKeepingItsBytes)
{
    CMediaType type;
    BYTE* format = type.AllocFormatBuffer(4);
    ASSERT_NE(nullptr, format);
    memcpy(format, "abcd", 4);
    // Growing may move the block, so the old format pointer must not be used from here on.
    BYTE* grown = type.ReallocFormatBuffer(8);
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(8u, type.FormatLength());
    EXPECT_EQ(0, memcmp(grown, "abcd", 4));
    type.ResetFormatBuffer();
    EXPECT_EQ(nullptr, type.Format());
    EXPECT_EQ(0u, type.FormatLength());
}

} // namespace
