// The pixel layouts a reader can convert between, and the types it offers
// beside the block's own: every client finds a format and a size it takes,
// whatever the writer publishes.
#pragma once

#include <windows.h>

#include "reader/FrameFormat.h"
#include "shared/SharedVideoHeader.h"

#include <vector>

namespace blockreader {

// Layouts of whole frames. YUV frames are top-down, with tightly packed
// planes; RGB frames are bottom-up bitmaps with rows padded to 4 bytes,
// unless their stated height is negative (top-down).
enum class PixelLayout
{
    Unknown,
    Nv12,
    Yuy2,
    I420,
    Rgb32,
    Rgb24,
};

// The converted formats in the order they are offered at each size.
inline constexpr PixelLayout kOfferedLayouts[] = {PixelLayout::Nv12, PixelLayout::Yuy2, PixelLayout::I420,
                                                  PixelLayout::Rgb32, PixelLayout::Rgb24};

struct FrameSize
{
    int width;
    int height;
};

// The common sizes offered below the block's own, largest first.
inline constexpr FrameSize kOfferedSizes[] = {{1280, 720}, {960, 540}, {640, 480}, {640, 360}, {320, 240}};

// The layout's usual name ("NV12", "RGB24"), for logs and figures.
const char* LayoutName(PixelLayout layout);

// The layout of a format's frames; Unknown for subtypes not converted, and
// for formats whose size, depth or frame size do not fit that layout (odd
// sizes of chroma-subsampled frames, frames too short to hold the planes).
PixelLayout LayoutOf(const FrameFormat& format);

// A format of `layout` at `width` × `height`, stated as the block states
// formats (subtype, bit count, compression, 4-byte padded frame size).
FrameFormat FormatOfLayout(PixelLayout layout, int width, int height);

// Bytes a frame of `layout` really occupies (its planes), never more than
// the stated frame size.
size_t PlaneBytes(PixelLayout layout, int width, int height);

// The types a client may take from a block publishing `header`: position 0
// exactly the block's own type; when the reader can convert the block's
// frames, then the converted formats at the block's size (those the block is
// not), then every converted format at each offered size no larger than the
// block's. A header with no format published offers nothing (the caller's
// own list applies).
std::vector<FrameFormat> OfferedFormats(const SharedVideoHeader& header);

} // namespace blockreader
