// The RGB types the camera offers while the block publishes no format, in
// the order it offers them (the fallback picture's colours per depth are
// the reader's: reader/FallbackColours.h).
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
};

inline const RgbFormat kRgbFormats[] = {
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB, {0, 0, 0}},
    {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
    {&MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, {0, 0, 0}},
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

} // namespace tamsel
