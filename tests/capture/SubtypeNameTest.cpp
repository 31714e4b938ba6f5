/*
 * Looks up media subtypes with subtypeName and compares the text that comes back. The fourcc
 * helper builds the keys that follow the four-character pattern, while the others are given as
 * GUIDs. The tests cover exact names, near misses that must give an empty text, and a count over a
 * long list of keys to catch a lost name or a changed mark.
 */
#include "feeder/capture/SubtypeName.h"

#include <uuids.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The array reference of size 5 accepts only a literal of four characters and its terminator, so a
// code of another length does not compile.
GUID fourcc(const char (&code)[5])
{
    // The first character goes into the lowest byte, so YUY2 gives 0x32595559. The cast to an
    // unsigned byte comes first, since a negative char would otherwise spread its sign into the
    // higher bytes.
    const std::uint32_t data1 = std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
                                std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
    // The remaining fields are the same for every four-character code, so two such keys differ
    // only in the first field.
    return {data1, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

struct NameCase
{
    const char* what;
    GUID subtype;
    const char* expected;
};

TEST(CaptureSubtypeName, NamesAreStoredTextsExactly)
{
    // The key is matched by letter case and the name is a text of its own: v210 gives V210, and
    // DVSD and dvsd give different names.
    const NameCase cases[] = {
        {"plain FOURCC", fourcc("YUY2"), "YUY2"},
        {"marked FOURCC keeps its !", fourcc("AYUV"), "!AYUV"},
        {"lower-case key, upper-case name", fourcc("v210"), "V210"},
        {"r210 likewise", fourcc("r210"), "R210"},
        {"DirectShow RGB24", MEDIASUBTYPE_RGB24, "RGB24"},
        {"DirectShow RGB1 is marked", MEDIASUBTYPE_RGB1, "!RGB1"},
        {"RGB565 and RGB555 are apart", MEDIASUBTYPE_RGB555, "RGB555"},
        {"ARGB32", MEDIASUBTYPE_ARGB32, "ARGB32"},
        {"10-bit RGB", MEDIASUBTYPE_A2R10G10B10, "A2R10G10B10"},
        {"10-bit BGR", MEDIASUBTYPE_A2B10G10R10, "A2B10G10R10"},
        {"16-bit RGB FOURCC gives channel order", fourcc("BR16"), "R16G16B16"},
        {"16-bit ARGB FOURCC", fourcc("AR16"), "A16B16G16R16"},
        {"upper-case DVSD is marked", fourcc("DVSD"), "!DVSD"},
        {"lower-case dvsd is not", fourcc("dvsd"), "dvsd"},
        {"YUV420P by GUID", {0xC528B79F, 0xF025, 0x4EB7, {0x92, 0xB0, 0x46, 0xCE, 0x81, 0x67, 0xE9, 0xF8}}, "YUV420P"},
    };
    // EXPECT_STREQ compares characters, not pointers, so the texts may live anywhere.
    for (const NameCase& c : cases)
        EXPECT_STREQ(subtypeName(c.subtype), c.expected) << c.what;
}

TEST(CaptureSubtypeName, OneByteOffGivesEmptyText)
{
    // Each key misses a known one by a single detail, apart from the null GUID. The changed RGB24
    // and YUY2 keys show that fields after the first count too. The result must be an empty text
    // and not a null pointer, which EXPECT_STREQ would tell apart.
    const NameCase cases[] = {
        {"upper-case V210 is no key", fourcc("V210"), ""},
        {"RGB24 with a changed last byte",
         {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x71}},
         ""},
        {"YUY2 FOURCC in another base GUID",
         {0x32595559, 0x0000, 0x0011, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}},
         ""},
        {"null GUID", GUID{}, ""},
    };
    for (const NameCase& c : cases)
        EXPECT_STREQ(subtypeName(c.subtype), c.expected) << c.what;
}

TEST(CaptureSubtypeName, TwentyNamesCarryTheMark)
{
    // Every FOURCC and DirectShow key, walked through the whole table by
    // counting marked names among the known keys.
    const GUID keys[] = {
        fourcc("AYUV"),
        fourcc("CFCC"),
        fourcc("CLJR"),
        fourcc("CLPL"),
        fourcc("CPLA"),
        fourcc("DVCS"),
        fourcc("dvsd"),
        fourcc("DVSD"),
        fourcc("dvsl"),
        fourcc("I420"),
        fourcc("IF09"),
        fourcc("IJPG"),
        fourcc("IYUV"),
        fourcc("MDVF"),
        fourcc("MJPG"),
        fourcc("Plum"),
        MEDIASUBTYPE_RGB1,
        MEDIASUBTYPE_RGB24,
        MEDIASUBTYPE_RGB32,
        MEDIASUBTYPE_RGB4,
        MEDIASUBTYPE_RGB565,
        MEDIASUBTYPE_RGB555,
        MEDIASUBTYPE_RGB8,
        fourcc("TVMJ"),
        fourcc("UYVY"),
        fourcc("WAKE"),
        fourcc("YUYV"),
        fourcc("YUY2"),
        fourcc("YVYU"),
        fourcc("YVU9"),
        fourcc("YV12"),
        fourcc("Y211"),
        fourcc("Y411"),
        fourcc("Y41P"),
        {0xC528B79F, 0xF025, 0x4EB7, {0x92, 0xB0, 0x46, 0xCE, 0x81, 0x67, 0xE9, 0xF8}},
        fourcc("NV12"),
        MEDIASUBTYPE_ARGB32,
        fourcc("Y422"),
        fourcc("v210"),
        fourcc("r210"),
        MEDIASUBTYPE_A2B10G10R10,
        MEDIASUBTYPE_A2R10G10B10,
        fourcc("BR16"),
        fourcc("RB16"),
        fourcc("AB16"),
        fourcc("AR16"),
    };
    int named = 0;
    int marked = 0;
    for (const GUID& key : keys) {
        // Building a string needs a non-null pointer, so this also relies on an unknown key giving
        // an empty text.
        const std::string name = subtypeName(key);
        // The comparison adds 1 or 0. An unknown key lowers named but does not stop the loop.
        named += !name.empty();
        marked += !name.empty() && name[0] == '!';
    }
    // The list holds 46 keys, so this fails if even one has no name. A key added to the list
    // raises this number, and the next one too if its name is marked.
    EXPECT_EQ(named, 46);
    // The other 26 names carry no mark. The total alone would not notice a mark that moved from
    // one name to another.
    EXPECT_EQ(marked, 20);
}

} // namespace
