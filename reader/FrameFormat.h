// The format a client connected with, as the block states formats: what a
// frame of the block must be for its bytes to be delivered to that client.
#pragma once

#include <windows.h>

#include "shared/SharedVideoHeader.h"

#include <cstdint>
#include <cstring>

namespace blockreader {

struct FrameFormat
{
    GUID subtype{};
    uint32_t frameSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0; // as stated to clients (see StatedCompression)

    bool operator==(const FrameFormat& other) const
    {
        return IsEqualGUID(subtype, other.subtype) && frameSize == other.frameSize && width == other.width &&
               height == other.height && bitCount == other.bitCount && compression == other.compression;
    }
    bool operator!=(const FrameFormat& other) const { return !(*this == other); }
};

// The bitmap compression a block's type states. The header has 16 bits for
// it, too few for a FOURCC: a FOURCC subtype (XXXXXXXX-0000-0010-8000-
// 00AA00389B71) whose code the header carries truncated (or as 0) states its
// whole FOURCC, which is what readers of biCompression look for. RGB types
// keep the header's BI_RGB or BI_BITFIELDS.
inline uint32_t StatedCompression(const GUID& subtype, uint16_t headerCompression)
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

inline FrameFormat FormatOfHeader(const SharedVideoHeader& header)
{
    FrameFormat format;
    format.subtype = header.subtype;
    format.frameSize = header.frameSize;
    format.width = header.width;
    format.height = header.height;
    format.bitCount = header.bitCount;
    format.compression = StatedCompression(header.subtype, header.compression);
    return format;
}

// The block's header states the client's format right now.
inline bool LiveFormatIs(const uint8_t* block, const FrameFormat& connected)
{
    SharedVideoHeader live;
    std::memcpy(&live, block, sizeof live);
    return FormatOfHeader(live) == connected;
}

// A header whose frame can be streamed as it is: a published format at
// least 20 × 20, bottom-up, whose frame size is what the width, height and
// bit count state.
inline bool IsStreamableHeader(const SharedVideoHeader& header)
{
    if (header.frameSize == 0 || header.bitCount == 0)
        return false;
    if (header.width < 20 || header.height < 20)
        return false;
    return sharedvideo::FrameBytes(header.width, header.height, header.bitCount) == header.frameSize;
}

} // namespace blockreader
