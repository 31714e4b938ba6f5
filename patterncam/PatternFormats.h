// The pattern camera's fixed table of stream capabilities, and the media
// types and capability records built from it.
#pragma once

#include "dshow/kit.h"

#include <cstdint>

namespace patterncam {

enum class PixelLayout
{
    Rgb24,
    Rgb32,
    Yuy2,
    Nv12
};

struct Capability
{
    // How programs and scripts name it: subtype-WIDTHxHEIGHT, "-topdown" for
    // top-down rows.
    const wchar_t* name;
    const GUID* subtype;
    const GUID* formatType; // FORMAT_VideoInfo or FORMAT_VideoInfo2
    int32_t width;
    int32_t height; // negative: top-down rows
    uint16_t bitCount;
    uint32_t compression; // BI_RGB or the FOURCC
    PixelLayout layout;
};

// Frame intervals in 100 ns units: 25 frames per second by default, and
// anything from 60 down to 1 frame per second through SetFormat.
inline constexpr REFERENCE_TIME kDefaultFrameInterval = 400000;
inline constexpr REFERENCE_TIME kMinFrameInterval = 166667;
inline constexpr REFERENCE_TIME kMaxFrameInterval = 10000000;

int CapabilityCount();
// The capability at `index` (0 <= index < CapabilityCount()).
const Capability& CapabilityAt(int index);

// The capability that a program's argument names: its name, or its index
// (the older form, still accepted); -1 when it names none.
int CapabilityFromArgument(const wchar_t* argument);

// Bytes of one frame: bitmap rows (multiple of 4 bytes) or the two NV12 planes.
uint32_t FrameBytes(const Capability& capability);

// The media type of a capability at the given frame interval.
HRESULT BuildMediaType(const Capability& capability, REFERENCE_TIME frameInterval, CMediaType* type);
// The capability record that IAMStreamConfig::GetStreamCaps hands out.
void BuildStreamCaps(const Capability& capability, VIDEO_STREAM_CONFIG_CAPS* caps);

// The capability a proposed type selects, with its frame interval (the
// default when the type gives none); -1 when it matches no capability.
int MatchCapability(const AM_MEDIA_TYPE& type, REFERENCE_TIME* frameInterval);

} // namespace patterncam
