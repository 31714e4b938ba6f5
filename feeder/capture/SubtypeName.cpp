/*
 * Finds the short name of a media subtype by a linear search through a constant table. The helpers
 * fourcc and rgb build their GUIDs at compile time from the part that varies, so such rows need
 * only four characters or one number, while other subtypes are spelled out in full. The returned
 * pointer refers to a string literal: it stays valid for the whole run and must not be freed.
 */
#include "feeder/capture/SubtypeName.h"

#include <cstdint>
#include <algorithm>
#include <iterator>

namespace {

struct SubtypeRow
{
    GUID subtype;
    const char* name;
};

// The DirectShow subtype GUID of a FOURCC: first character in the lowest byte.
constexpr GUID fourcc(const char (&code)[5])
{
    // Going through uint8_t first keeps a negative char from spreading its sign into the higher
    // bytes. For "YUY2" the bytes 59, 55, 59 and 32 hex give 0x32595559.
    const std::uint32_t data1 = std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8 |
                                std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
    // The remaining fields are the same for every FOURCC subtype. Letter case changes the first
    // field, which is why "dvsd" and "DVSD" are separate rows.
    return {data1, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// MEDIASUBTYPE_RGB1 ... RGB32 differ only in their first byte.
constexpr GUID rgb(std::uint32_t data1)
{
    return {data1, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
}

// A leading "!" is part of a name: it reaches the list, the log and the
// settings file unchanged.
constexpr SubtypeRow kSubtypes[] = {
    {fourcc("AYUV"), "!AYUV"},
    {fourcc("CFCC"), "!CFCC"},
    {fourcc("CLJR"), "!CLJR"},
    {fourcc("CLPL"), "!CLPL"},
    {fourcc("CPLA"), "!CPLA"},
    {fourcc("DVCS"), "!DVCS"},
    {fourcc("dvsd"), "dvsd"},
    {fourcc("DVSD"), "!DVSD"},
    {fourcc("dvsl"), "dvsl"},
    {fourcc("I420"), "I420"},
    {fourcc("IF09"), "!IF09"},
    {fourcc("IJPG"), "!IJPG"},
    {fourcc("IYUV"), "!IYUV"},
    {fourcc("MDVF"), "!MDVF"},
    {fourcc("MJPG"), "MJPG"},
    {fourcc("Plum"), "!Plum"},
    {rgb(0xE436EB78), "!RGB1"},
    {rgb(0xE436EB7D), "RGB24"},
    {rgb(0xE436EB7E), "RGB32"},
    {rgb(0xE436EB79), "!RGB4"},
    {rgb(0xE436EB7B), "RGB565"},
    {rgb(0xE436EB7C), "RGB555"},
    {rgb(0xE436EB7A), "RGB8"},
    {fourcc("TVMJ"), "!TVMJ"},
    {fourcc("UYVY"), "UYVY"},
    {fourcc("WAKE"), "!WAKE"},
    {fourcc("YUYV"), "YUYV"},
    {fourcc("YUY2"), "YUY2"},
    {fourcc("YVYU"), "YVYU"},
    {fourcc("YVU9"), "!YVU9"},
    {fourcc("YV12"), "YV12"},
    {fourcc("Y211"), "!Y211"},
    {fourcc("Y411"), "!Y411"},
    {fourcc("Y41P"), "!Y41P"},
    {{0xC528B79F, 0xF025, 0x4EB7, {0x92, 0xB0, 0x46, 0xCE, 0x81, 0x67, 0xE9, 0xF8}}, "YUV420P"},
    {fourcc("NV12"), "NV12"},
    {{0x773C9AC0, 0x3274, 0x11D0, {0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01}}, "ARGB32"},
    {fourcc("Y422"), "Y422"},
    {fourcc("v210"), "V210"},
    {fourcc("r210"), "R210"},
    {{0x576F7893, 0xBDF6, 0x48C4, {0x87, 0x5F, 0xAE, 0x7B, 0x81, 0x83, 0x45, 0x67}}, "A2B10G10R10"},
    {{0x2F8BB76D, 0xB644, 0x4550, {0xAC, 0xF3, 0xD3, 0x0C, 0xAA, 0x65, 0xD5, 0xC5}}, "A2R10G10B10"},
    {fourcc("BR16"), "R16G16B16"},
    {fourcc("RB16"), "B16G16R16"},
    {fourcc("AB16"), "A16R16G16B16"},
    {fourcc("AR16"), "A16B16G16R16"},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kSubtypes) == 46);

bool sameGuid(const GUID& a, const GUID& b)
{
    // FOURCC rows differ from one another in Data1 alone, so between them a mismatch is settled by
    // the first comparison.
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

} // namespace

const char* subtypeName(const GUID& subtype)
{
    for (const SubtypeRow& row : kSubtypes) {
        // The first match wins, so a second row with the same GUID would have no effect.
        if (sameGuid(row.subtype, subtype))
            return row.name;
    }
    // An empty string instead of null lets formatEntry convert the result without a check.
    return "";
}
