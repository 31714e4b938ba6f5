// The frame stamp of the pattern camera, and a header-only decoder for it.
//
// Every frame the pattern camera delivers carries two identical 32-byte
// stamps, written as raw bytes (no colour meaning) at the start of the FIRST
// and of the LAST row of the picture. For packed formats (RGB24, RGB32, YUY2,
// and the other packed types the renderer handles) "row" means a row of the
// buffer; for planar formats (NV12, I420, YV12) it means a row of the luma
// plane, which comes first in the buffer. The stamps are the first 32 bytes of
// those rows; the rest of the picture is a moving test pattern.
//
// Stamp layout (little-endian, offsets within the stamp):
//   0  uint32  magic       0x4D414350, the bytes "PCAM"
//   4  uint32  frameNumber 0 for the first frame after the pin starts
//                          streaming, then +1 per delivered frame
//   8  int64   qpcTicks    QueryPerformanceCounter() as filling starts (just
//                          before the picture is painted into the sample);
//                          system-wide, so another process can compute the
//                          frame's age with its own QueryPerformanceCounter and
//                          QueryPerformanceFrequency
//  16  uint64  fileTime    GetSystemTimeAsFileTime() at the same moment
//                          (100 ns units since 1601-01-01 UTC)
//  24  uint32  check       FNV-1a (32-bit) of bytes 0..23 of the stamp
//  28  uint32  reserved    0
//
// Because both stamps are equal, the row order of the buffer does not matter:
// a bottom-up copy of a top-down frame decodes the same. A frame whose two
// stamps differ was read while it was being overwritten (torn): its first
// and last rows belong to different frames.
#pragma once

#include "shared/FrameGeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace patterncam {

inline constexpr uint32_t kMagic = 0x4D414350u; // "PCAM"
inline constexpr std::size_t kStampBytes = 32;

struct Stamp
{
    uint32_t frameNumber = 0;
    int64_t qpcTicks = 0;
    uint64_t fileTime = 0;

    bool operator==(const Stamp&) const = default;
};

inline uint32_t Fnv1a(const uint8_t* bytes, std::size_t count)
{
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 16777619u;
    }
    return hash;
}

// Writes one stamp at `at` (kStampBytes bytes).
inline void WriteStamp(uint8_t* at, const Stamp& stamp)
{
    uint8_t bytes[kStampBytes] = {};
    std::memcpy(bytes + 0, &kMagic, 4);
    std::memcpy(bytes + 4, &stamp.frameNumber, 4);
    std::memcpy(bytes + 8, &stamp.qpcTicks, 8);
    std::memcpy(bytes + 16, &stamp.fileTime, 8);
    const uint32_t check = Fnv1a(bytes, 24);
    std::memcpy(bytes + 24, &check, 4);
    std::memcpy(at, bytes, kStampBytes);
}

// Reads a stamp; nothing when the bytes are no valid stamp.
inline std::optional<Stamp> ReadStamp(const uint8_t* at)
{
    uint8_t bytes[kStampBytes];
    std::memcpy(bytes, at, kStampBytes);
    uint32_t magic = 0, check = 0;
    std::memcpy(&magic, bytes + 0, 4);
    std::memcpy(&check, bytes + 24, 4);
    if (magic != kMagic || check != Fnv1a(bytes, 24))
        return std::nullopt;
    Stamp stamp;
    std::memcpy(&stamp.frameNumber, bytes + 4, 4);
    std::memcpy(&stamp.qpcTicks, bytes + 8, 8);
    std::memcpy(&stamp.fileTime, bytes + 16, 8);
    return stamp;
}

// Where the stamps lie: the row pitch of the first plane and its row count.
struct RowGeometry
{
    std::size_t stride = 0;
    std::size_t rows = 0;
};

// Row geometry for a media subtype, given as the first 32 bits of its GUID
// (the FOURCC for YUV types; 0xe436eb7b..0xe436eb7e and 0x773c9ac0 for
// RGB565, RGB555, RGB24, RGB32 and ARGB32), the width and the height of the
// bitmap header (negative heights are top-down and count their rows).
// Packed rows follow the block's bitmap rule (sharedvideo::RowStride).
inline std::optional<RowGeometry> GeometryFor(uint32_t subtypeData1, int32_t width, int32_t height)
{
    if (width <= 0 || height == 0)
        return std::nullopt;
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -static_cast<int64_t>(height) : height);
    auto packed = [&](std::size_t bits) { return RowGeometry{sharedvideo::RowStride<std::size_t>(w, bits), rows}; };
    switch (subtypeData1) {
    case 0xe436eb7eu:
    case 0x773c9ac0u:
        return packed(32); // RGB32, ARGB32
    case 0xe436eb7du:
        return packed(24); // RGB24
    case 0xe436eb7bu:
    case 0xe436eb7cu:
        return packed(16); // RGB565, RGB555
    case 0x32595559u:
    case 0x59565955u:
        return packed(16); // YUY2, UYVY
    case 0x3231564Eu:
    case 0x30323449u:
    case 0x32315659u: // NV12, I420, YV12
        return RowGeometry{w, rows};
    default:
        return std::nullopt;
    }
}

enum class FrameState
{
    Valid,   // both stamps present and equal
    Torn,    // both present, different frames
    NoStamp, // at least one stamp missing (not a pattern frame, or a partly written one)
};

struct Decoded
{
    FrameState state = FrameState::NoStamp;
    std::optional<Stamp> first; // stamp of the first row in memory
    std::optional<Stamp> last;  // stamp of the last row in memory
};

// Decodes a frame buffer of `bytes` bytes laid out with the given geometry.
inline Decoded DecodeRows(const uint8_t* frame, std::size_t bytes, RowGeometry geometry)
{
    Decoded result;
    if (!frame || geometry.rows == 0 || geometry.stride < kStampBytes)
        return result;
    // The last row's stamp must lie inside the buffer (checked without overflow).
    if (bytes < kStampBytes || geometry.rows - 1 > (bytes - kStampBytes) / geometry.stride)
        return result;
    const std::size_t lastRow = (geometry.rows - 1) * geometry.stride;
    result.first = ReadStamp(frame);
    result.last = ReadStamp(frame + lastRow);
    if (result.first && result.last)
        result.state = *result.first == *result.last ? FrameState::Valid : FrameState::Torn;
    return result;
}

// Decodes a frame of the given subtype (first 32 bits of its GUID) and size.
inline Decoded Decode(const uint8_t* frame, std::size_t bytes, uint32_t subtypeData1, int32_t width, int32_t height)
{
    const auto geometry = GeometryFor(subtypeData1, width, height);
    return geometry ? DecodeRows(frame, bytes, *geometry) : Decoded{};
}

// Decodes the frame of a shared video block (48-byte header, frame at 48):
// the subtype's first 32 bits at offset 16, frameSize at 32, width (uint16)
// at 36, height (int16) at 38. `blockBytes` is the mapped length.
inline Decoded DecodeBlock(const uint8_t* block, std::size_t blockBytes)
{
    if (!block || blockBytes < 48)
        return {};
    uint32_t data1 = 0, frameSize = 0;
    uint16_t width = 0;
    int16_t height = 0;
    std::memcpy(&data1, block + 16, 4);
    std::memcpy(&frameSize, block + 32, 4);
    std::memcpy(&width, block + 36, 2);
    std::memcpy(&height, block + 38, 2);
    if (frameSize > blockBytes - 48)
        return {};
    return Decode(block + 48, frameSize, data1, width, height);
}

#ifdef _WIN32
// The stamp of a frame filled now (what the pattern camera writes).
inline Stamp StampNow(uint32_t frameNumber)
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Stamp{frameNumber, counter.QuadPart, (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime};
}

// Age of a stamped frame in milliseconds, from this process's performance
// counter (the counter is system-wide).
inline double AgeMilliseconds(const Stamp& stamp)
{
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart - stamp.qpcTicks) * 1000.0 / static_cast<double>(frequency.QuadPart);
}
#endif

} // namespace patterncam
