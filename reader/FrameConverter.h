// Turning one whole frame of the block's format into a frame of a client's
// converted type: another pixel layout, a smaller size, or both. Colour
// conversion and scaling are libyuv's; this class only plans the passes.
//
// Scaled frames keep the block's aspect ratio: where the client's aspect
// differs, the picture is centred with black bars, above and below
// (letterbox) or left and right (pillarbox).
//
// Scaled frames are made small in a working layout (I420 or RGB32): halved
// with a 2 x 2 box as long as the picture still fits in the half, then
// bilinear to the picture's size, so every source pixel counts and nothing
// aliases. Where they are halved, the block's own kind of layout (YUV or
// RGB) is the working one, and the colour conversion runs over the client's
// pixels instead of the block's.
//
// Passes through the working layout go a strip of rows at a time where they
// can (same-size pairs, halvings), so the frame between two passes stays in
// the cache.
#pragma once

#include "reader/ClientLayouts.h"
#include "reader/FrameFormat.h"

#include <cstdint>
#include <vector>

namespace blockreader {

// Where the picture lands inside a frame of the client's size.
struct PictureRect
{
    int x, y, width, height;
};

// The largest rectangle of the source's aspect centred in `target`, on even
// coordinates so that chroma-subsampled planes split it exactly.
PictureRect FitPicture(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);

class FrameConverter
{
public:
    // Plans (and allocates for) frames of `source` into frames of `target`;
    // false when either format is no layout the reader converts, or memory
    // is short. Allocates only when the pair changes.
    bool Prepare(const FrameFormat& source, const FrameFormat& target);
    bool IsPreparedFor(const FrameFormat& source, const FrameFormat& target) const;

    // One frame: `source` holds a whole frame of the prepared source format,
    // `target` receives one of the target format. No allocation.
    void Convert(const uint8_t* source, uint8_t* target);

private:
    bool m_prepared = false;
    FrameFormat m_source;
    FrameFormat m_target;
    PixelLayout m_sourceLayout = PixelLayout::Unknown;
    PixelLayout m_targetLayout = PixelLayout::Unknown;
    // I420 or RGB32, picked in Prepare for the pair's cheapest passes.
    PixelLayout m_working = PixelLayout::Unknown;
    PictureRect m_rect{};
    bool m_pictureIsHalf = false;               // the picture is half the source: halved straight into it
    std::vector<uint8_t> m_sourceWorking;       // the source in the working layout, a strip or the whole frame
    std::vector<uint8_t> m_scratch;             // YUY2 clients made from RGB32: the I422 planes between
    std::vector<std::vector<uint8_t>> m_halves; // scaled frames: the source halved, then halved again
    std::vector<uint8_t> m_targetWorking;       // the client's size in the working layout, bars painted
};

} // namespace blockreader
