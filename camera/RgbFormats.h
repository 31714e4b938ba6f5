// The RGB types the camera offers while the block publishes no format, in
// the order it offers them, with what it draws in each.
#pragma once

#include <windows.h>
#include <dshow.h>

#include <iterator>

namespace tamsel {

struct RgbFormat
{
    const GUID* subtype;
    WORD bitCount;
    DWORD compression;
    DWORD masks[3];
    BYTE red, green, blue; // the disc colour, palette entry 10
    BYTE fallbackPixel[4]; // one pixel of the picture shown without a writer
};

inline const RgbFormat kRgbFormats[] = {
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB, {0, 0, 0}, 255, 255, 0, {0x00, 0xFF, 0xFF, 0x00}},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB, {0, 0, 0}, 0, 255, 0, {0x00, 0xFF, 0x00, 0x00}},
    {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, 0, 255, {0xF8, 0x00, 0x00, 0x00}},
    {&MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 0, 0, 255, {0xF8, 0x00, 0x00, 0x00}},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, {0, 0, 0}, 255, 0, 0, {0x0A, 0x00, 0x00, 0x00}},
};
inline constexpr int kRgbFormatCount = static_cast<int>(std::size(kRgbFormats));

inline const RgbFormat* RgbFormatOfSubtype(const GUID& subtype)
{
    for (const RgbFormat& format : kRgbFormats) {
        if (*format.subtype == subtype)
            return &format;
    }
    return nullptr;
}

// Both 16-bit types draw alike, so the first of a depth stands for it.
inline const RgbFormat* RgbFormatOfBitCount(WORD bitCount)
{
    for (const RgbFormat& format : kRgbFormats) {
        if (format.bitCount == bitCount)
            return &format;
    }
    return nullptr;
}

} // namespace tamsel
