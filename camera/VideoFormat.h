// Small helpers for VIDEOINFO format blocks.
#pragma once

#include <windows.h>
#include <amvideo.h>

#include <cstdint>
#include <cstring>

#include "reader/FrameFormat.h"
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

// How a block's type states its compression (the reader decides it, since
// the frames it delivers must match it).
using blockreader::StatedCompression;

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
