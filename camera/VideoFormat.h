// Small helpers for VIDEOINFO format blocks.
#pragma once

#include <windows.h>
#include <amvideo.h>

#include <cstdint>
#include <cstring>

#include "shared/SharedVideoHeader.h"

namespace tamsel {

// Every offered type carries a full VIDEOINFO: header, masks and palette.
inline constexpr ULONG kVideoInfoSize = 1128;
static_assert(sizeof(VIDEOINFO) <= kVideoInfoSize);

// Bytes of one frame: rows padded to 4 bytes, times the absolute height;
// 64-bit so that no header can overflow it.
inline uint64_t ImageBytes(const BITMAPINFOHEADER& bmi)
{
    const int64_t stride = sharedvideo::RowStride<int64_t>(bmi.biWidth, bmi.biBitCount);
    const int64_t rows = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    const int64_t bytes = stride * rows;
    return bytes < 0 ? 0 : static_cast<uint64_t>(bytes);
}

// The bitmap compression a block's type states. The header has 16 bits for
// it, too few for a FOURCC: a FOURCC subtype (XXXXXXXX-0000-0010-8000-
// 00AA00389B71) whose code the header carries truncated (or as 0) states its
// whole FOURCC, which is what readers of biCompression look for. RGB types
// keep the header's BI_RGB or BI_BITFIELDS.
inline DWORD StatedCompression(const GUID& subtype, uint16_t headerCompression)
{
    static const BYTE kFourccTail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const bool fourccSubtype = subtype.Data2 == 0x0000 && subtype.Data3 == 0x0010 &&
                               std::memcmp(subtype.Data4, kFourccTail, sizeof kFourccTail) == 0;
    // A code that fits in 16 bits reaches the clients whole already.
    if (!fourccSubtype || subtype.Data1 <= 0xFFFF)
        return headerCompression;
    if (headerCompression == 0 || headerCompression == (subtype.Data1 & 0xFFFF))
        return subtype.Data1;
    return headerCompression;
}

// Where the colour table lives: behind the three mask words for bit-field
// formats, right behind the bitmap header for palettised ones, as readers
// of VIDEOINFO expect.
inline BYTE* PaletteOf(VIDEOINFO* info, DWORD compression)
{
    if (compression == BI_BITFIELDS)
        return reinterpret_cast<BYTE*>(info->TrueColorInfo.bmiColors);
    return reinterpret_cast<BYTE*>(info->bmiColors);
}

} // namespace tamsel
