// Layout of a shared video block: a 48-byte header followed by one frame.
// The writer (the "SharedMem server" renderer) creates the named mapping and
// writes frames in place at offset 48; virtual cameras copy them out.
#pragma once

#include "shared/FrameGeometry.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SharedVideoHeader
{
    uint8_t reserved0[16]; // not read by readers
    GUID subtype;          // media subtype of the frames
    uint32_t frameSize;    // bytes of the frame at offset 48; 0 = no format published
    uint16_t width;        // pixels
    int16_t height;        // pixels; negative means top-down (unusable for readers)
    uint16_t planes;       // not read; always one plane
    uint16_t bitCount;     // bits per pixel
    uint16_t compression;  // low 16 bits of the bitmap compression code
    uint16_t reserved46;   // not read
};
#pragma pack(pop)

static_assert(sizeof(SharedVideoHeader) == 48);
static_assert(offsetof(SharedVideoHeader, subtype) == 16);
static_assert(offsetof(SharedVideoHeader, frameSize) == 32);
static_assert(offsetof(SharedVideoHeader, width) == 36);
static_assert(offsetof(SharedVideoHeader, height) == 38);
static_assert(offsetof(SharedVideoHeader, planes) == 40);
static_assert(offsetof(SharedVideoHeader, bitCount) == 42);
static_assert(offsetof(SharedVideoHeader, compression) == 44);
static_assert(offsetof(SharedVideoHeader, reserved46) == 46);

namespace sharedvideo {

// The frame starts right behind the header.
inline constexpr std::size_t kFrameOffset = sizeof(SharedVideoHeader);
// A block must be at least this long for readers to read its header.
inline constexpr std::size_t kMinBlockSize = 1024;
// Length of the view readers map to read the header.
inline constexpr std::size_t kFormatViewSize = 1024;

} // namespace sharedvideo
