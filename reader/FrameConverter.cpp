#include "reader/FrameConverter.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <new>

namespace blockreader {

namespace {

// A frame as libyuv sees it: planes and strides, always top row first. A
// bottom-up bitmap starts at its last row with a negative stride, so no pass
// needs to know which way up its frames are stored.
struct Picture
{
    PixelLayout layout;
    int width;
    int height;
    uint8_t* plane[3];
    int stride[3];
};

Picture PictureOf(PixelLayout layout, int width, int statedHeight, const uint8_t* data)
{
    auto* bytes = const_cast<uint8_t*>(data);
    const int height = statedHeight < 0 ? -statedHeight : statedHeight;
    Picture p{layout, width, height, {bytes, nullptr, nullptr}, {0, 0, 0}};
    switch (layout) {
    case PixelLayout::Nv12:
        p.stride[0] = width;
        p.plane[1] = bytes + static_cast<size_t>(width) * height;
        p.stride[1] = width;
        break;
    case PixelLayout::I420:
        p.stride[0] = width;
        p.plane[1] = bytes + static_cast<size_t>(width) * height;
        p.stride[1] = width / 2;
        p.plane[2] = p.plane[1] + static_cast<size_t>(width / 2) * (height / 2);
        p.stride[2] = width / 2;
        break;
    case PixelLayout::Yuy2:
        p.stride[0] = width * 2;
        break;
    case PixelLayout::Rgb32:
    case PixelLayout::Rgb24: {
        const int stride = sharedvideo::RowStride<int>(width, layout == PixelLayout::Rgb32 ? 32 : 24);
        p.stride[0] = stride;
        if (statedHeight > 0) {
            p.plane[0] = bytes + static_cast<ptrdiff_t>(stride) * (height - 1);
            p.stride[0] = -stride;
        }
        break;
    }
    case PixelLayout::Unknown:
        break;
    }
    return p;
}

// Rows y to y + rows - 1 of a picture (y and rows even, so chroma-subsampled
// planes split with them).
Picture Rows(const Picture& p, int y, int rows)
{
    Picture part = p;
    part.height = rows;
    part.plane[0] += static_cast<ptrdiff_t>(y) * p.stride[0];
    if (p.layout == PixelLayout::Nv12 || p.layout == PixelLayout::I420)
        part.plane[1] += static_cast<ptrdiff_t>(y / 2) * p.stride[1];
    if (p.layout == PixelLayout::I420)
        part.plane[2] += static_cast<ptrdiff_t>(y / 2) * p.stride[2];
    return part;
}

// Rows converted into the working layout and halved at once: a strip this
// high stays in the cache between the two passes, where a whole converted
// 1080p frame (8 MB in RGB32) went out to memory and back. A multiple of 4,
// so each strip's chroma rows halve exactly.
constexpr int kStripRows = 16;

// Same-size pairs through the working layout go two rows at a time (one
// chroma row of a 4:2:0 layout): a strip that stays in the first-level cache.
// YUY2 into RGB24 at 1920 x 1080 took 0.45 ms this way against 0.56 ms with
// strips of 16 rows and 0.60 ms through a whole RGB32 frame.
constexpr int kPairRows = 2;

// Rows per strip of a same-size pair. libyuv's RGB24 conversions take a
// buffer from the heap per call, which at two rows a call (540 calls a
// 1080p frame) costs more than the cache saves: those go 16 rows a call.
int PairStripRows(PixelLayout source)
{
    return source == PixelLayout::Rgb24 ? kStripRows : kPairRows;
}

// The part of a working picture (I420 or RGB32) that `rect` covers.
Picture SubPicture(const Picture& p, const PictureRect& rect)
{
    Picture sub = p;
    sub.width = rect.width;
    sub.height = rect.height;
    if (p.layout == PixelLayout::I420) {
        sub.plane[0] = p.plane[0] + static_cast<ptrdiff_t>(rect.y) * p.stride[0] + rect.x;
        sub.plane[1] = p.plane[1] + static_cast<ptrdiff_t>(rect.y / 2) * p.stride[1] + rect.x / 2;
        sub.plane[2] = p.plane[2] + static_cast<ptrdiff_t>(rect.y / 2) * p.stride[2] + rect.x / 2;
    } else {
        sub.plane[0] = p.plane[0] + static_cast<ptrdiff_t>(rect.y) * p.stride[0] + rect.x * 4;
    }
    return sub;
}

// Any layout into the working layout of the same size.
void ToWorking(const Picture& s, const Picture& d)
{
    const int w = s.width, h = s.height;
    if (d.layout == PixelLayout::I420) {
        uint8_t *y = d.plane[0], *u = d.plane[1], *v = d.plane[2];
        const int ys = d.stride[0], us = d.stride[1], vs = d.stride[2];
        switch (s.layout) {
        case PixelLayout::Nv12:
            libyuv::NV12ToI420(s.plane[0], s.stride[0], s.plane[1], s.stride[1], y, ys, u, us, v, vs, w, h);
            return;
        case PixelLayout::Yuy2:
            libyuv::YUY2ToI420(s.plane[0], s.stride[0], y, ys, u, us, v, vs, w, h);
            return;
        case PixelLayout::I420:
            libyuv::I420Copy(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2], s.stride[2], y, ys, u, us, v,
                             vs, w, h);
            return;
        case PixelLayout::Rgb32:
            libyuv::ARGBToI420(s.plane[0], s.stride[0], y, ys, u, us, v, vs, w, h);
            return;
        case PixelLayout::Rgb24:
            libyuv::RGB24ToI420(s.plane[0], s.stride[0], y, ys, u, us, v, vs, w, h);
            return;
        case PixelLayout::Unknown:
            return;
        }
        return;
    }
    uint8_t* argb = d.plane[0];
    const int as = d.stride[0];
    switch (s.layout) {
    case PixelLayout::Nv12:
        libyuv::NV12ToARGB(s.plane[0], s.stride[0], s.plane[1], s.stride[1], argb, as, w, h);
        return;
    case PixelLayout::Yuy2:
        libyuv::YUY2ToARGB(s.plane[0], s.stride[0], argb, as, w, h);
        return;
    case PixelLayout::I420:
        libyuv::I420ToARGB(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2], s.stride[2], argb, as, w, h);
        return;
    case PixelLayout::Rgb32:
        libyuv::ARGBCopy(s.plane[0], s.stride[0], argb, as, w, h);
        return;
    case PixelLayout::Rgb24:
        libyuv::RGB24ToARGB(s.plane[0], s.stride[0], argb, as, w, h);
        return;
    case PixelLayout::Unknown:
        return;
    }
}

// RGB32 into YUY2 through I422 planes in `scratch` (width x height x 2
// bytes). libyuv's one-pass ARGBToYUY2 took 6 ms for a 1280 x 720 frame on
// the development machine, these two passes 0.2 ms.
void Rgb32ToYuy2(const uint8_t* argb, int argbStride, const Picture& d, uint8_t* scratch)
{
    const int w = d.width, h = d.height, half = (w + 1) / 2;
    uint8_t* y = scratch;
    uint8_t* u = y + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(half) * h;
    libyuv::ARGBToI422(argb, argbStride, y, w, u, half, v, half, w, h);
    libyuv::I422ToYUY2(y, w, u, half, v, half, d.plane[0], d.stride[0], w, h);
}

// The working layout (I420 or RGB32) into any layout of the same size.
void FromWorking(const Picture& s, const Picture& d, uint8_t* scratch)
{
    const int w = s.width, h = s.height;
    if (s.layout == PixelLayout::I420) {
        const uint8_t *y = s.plane[0], *u = s.plane[1], *v = s.plane[2];
        const int ys = s.stride[0], us = s.stride[1], vs = s.stride[2];
        switch (d.layout) {
        case PixelLayout::Nv12:
            libyuv::I420ToNV12(y, ys, u, us, v, vs, d.plane[0], d.stride[0], d.plane[1], d.stride[1], w, h);
            return;
        case PixelLayout::Yuy2:
            libyuv::I420ToYUY2(y, ys, u, us, v, vs, d.plane[0], d.stride[0], w, h);
            return;
        case PixelLayout::I420:
            libyuv::I420Copy(y, ys, u, us, v, vs, d.plane[0], d.stride[0], d.plane[1], d.stride[1], d.plane[2],
                             d.stride[2], w, h);
            return;
        case PixelLayout::Rgb32:
            libyuv::I420ToARGB(y, ys, u, us, v, vs, d.plane[0], d.stride[0], w, h);
            return;
        case PixelLayout::Rgb24:
            libyuv::I420ToRGB24(y, ys, u, us, v, vs, d.plane[0], d.stride[0], w, h);
            return;
        case PixelLayout::Unknown:
            return;
        }
        return;
    }
    const uint8_t* argb = s.plane[0];
    const int as = s.stride[0];
    switch (d.layout) {
    case PixelLayout::Nv12:
        libyuv::ARGBToNV12(argb, as, d.plane[0], d.stride[0], d.plane[1], d.stride[1], w, h);
        return;
    case PixelLayout::Yuy2:
        Rgb32ToYuy2(argb, as, d, scratch);
        return;
    case PixelLayout::I420:
        libyuv::ARGBToI420(argb, as, d.plane[0], d.stride[0], d.plane[1], d.stride[1], d.plane[2], d.stride[2], w, h);
        return;
    case PixelLayout::Rgb32:
        libyuv::ARGBCopy(argb, as, d.plane[0], d.stride[0], w, h);
        return;
    case PixelLayout::Rgb24:
        libyuv::ARGBToRGB24(argb, as, d.plane[0], d.stride[0], w, h);
        return;
    case PixelLayout::Unknown:
        return;
    }
}

// Same-size pairs that libyuv converts in one pass although neither side is
// the working layout.
bool ConvertDirectly(const Picture& s, const Picture& d, uint8_t* scratch)
{
    const int w = s.width, h = s.height;
    if (s.layout == PixelLayout::Yuy2 && d.layout == PixelLayout::Nv12) {
        libyuv::YUY2ToNV12(s.plane[0], s.stride[0], d.plane[0], d.stride[0], d.plane[1], d.stride[1], w, h);
        return true;
    }
    if (s.layout == PixelLayout::Nv12 && d.layout == PixelLayout::Rgb24) {
        libyuv::NV12ToRGB24(s.plane[0], s.stride[0], s.plane[1], s.stride[1], d.plane[0], d.stride[0], w, h);
        return true;
    }
    if (s.layout == PixelLayout::Rgb32 && d.layout == PixelLayout::Nv12) {
        libyuv::ARGBToNV12(s.plane[0], s.stride[0], d.plane[0], d.stride[0], d.plane[1], d.stride[1], w, h);
        return true;
    }
    if (s.layout == PixelLayout::Rgb32 && d.layout == PixelLayout::Yuy2) {
        Rgb32ToYuy2(s.plane[0], s.stride[0], d, scratch);
        return true;
    }
    return false;
}

// Scales an I420 or RGB32 picture to the other's size with `filter`.
void Resize(const Picture& s, const Picture& d, libyuv::FilterMode filter)
{
    if (s.layout == PixelLayout::I420) {
        libyuv::I420Scale(s.plane[0], s.stride[0], s.plane[1], s.stride[1], s.plane[2], s.stride[2], s.width, s.height,
                          d.plane[0], d.stride[0], d.plane[1], d.stride[1], d.plane[2], d.stride[2], d.width, d.height,
                          filter);
        return;
    }
    libyuv::ARGBScale(s.plane[0], s.stride[0], s.width, s.height, d.plane[0], d.stride[0], d.width, d.height, filter);
}

// Halves a picture with a 2 x 2 box (libyuv's exact half-size pass, cheap
// and every source pixel counts).
void Halve(const Picture& s, const Picture& d)
{
    Resize(s, d, libyuv::kFilterBox);
}

// The last step to the picture's size, always by less than half once the
// halvings are done: bilinear then still reads every source row and column,
// so it does not alias, and it is several times faster than libyuv's box
// filter at odd factors (1080 rows into 360).
void Scale(const Picture& s, const Picture& d)
{
    Resize(s, d, libyuv::kFilterBilinear);
}

// Whether a picture of width x height may be halved on the way to the
// picture size: the target fits in the half, is not the half itself (the
// last step does that one), and the chroma planes halve exactly too.
bool WorthHalving(int width, int height, const PictureRect& picture)
{
    const bool fits = 2 * picture.width <= width && 2 * picture.height <= height;
    const bool isHalf = 2 * picture.width == width && 2 * picture.height == height;
    return fits && !isHalf && width % 4 == 0 && height % 4 == 0;
}

// Whether the picture is exactly half a width x height frame, with chroma
// planes that halve exactly: one 2 x 2 box straight into it.
bool IsExactHalf(int width, int height, const PictureRect& picture)
{
    return 2 * picture.width == width && 2 * picture.height == height && width % 4 == 0 && height % 4 == 0;
}

// Black in the working layout over `rect`.
void PaintBlack(const Picture& p, const PictureRect& rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    if (p.layout == PixelLayout::I420) {
        libyuv::I420Rect(p.plane[0], p.stride[0], p.plane[1], p.stride[1], p.plane[2], p.stride[2], rect.x, rect.y,
                         rect.width, rect.height, 16, 128, 128);
        return;
    }
    libyuv::ARGBRect(p.plane[0], p.stride[0], rect.x, rect.y, rect.width, rect.height, 0xFF000000u);
}

// The bars around the picture: above and below, or left and right.
void PaintBars(const Picture& p, const PictureRect& picture)
{
    if (picture.y > 0) {
        PaintBlack(p, {0, 0, p.width, picture.y});
        PaintBlack(p, {0, picture.y + picture.height, p.width, p.height - picture.y - picture.height});
    }
    if (picture.x > 0) {
        PaintBlack(p, {0, 0, picture.x, p.height});
        PaintBlack(p, {picture.x + picture.width, 0, p.width - picture.x - picture.width, p.height});
    }
}

bool IsRgbLayout(PixelLayout layout)
{
    return layout == PixelLayout::Rgb32 || layout == PixelLayout::Rgb24;
}

int RoundDownEven(int64_t value)
{
    return static_cast<int>(value & ~int64_t{1});
}

} // namespace

PictureRect FitPicture(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (int64_t{sourceWidth} * targetHeight == int64_t{sourceHeight} * targetWidth)
        return {0, 0, targetWidth, targetHeight};
    if (int64_t{sourceWidth} * targetHeight > int64_t{sourceHeight} * targetWidth) {
        // Wider than the client's frame: full width, bars above and below.
        const int height = RoundDownEven((int64_t{targetWidth} * sourceHeight + sourceWidth / 2) / sourceWidth);
        return {0, RoundDownEven((targetHeight - height) / 2), targetWidth, height};
    }
    const int width = RoundDownEven((int64_t{targetHeight} * sourceWidth + sourceHeight / 2) / sourceHeight);
    return {RoundDownEven((targetWidth - width) / 2), 0, width, targetHeight};
}

bool FrameConverter::IsPreparedFor(const FrameFormat& source, const FrameFormat& target) const
{
    return m_prepared && m_source == source && m_target == target;
}

bool FrameConverter::Prepare(const FrameFormat& source, const FrameFormat& target)
{
    if (IsPreparedFor(source, target))
        return true;
    m_prepared = false;
    m_sourceLayout = LayoutOf(source);
    m_targetLayout = LayoutOf(target);
    if (m_sourceLayout == PixelLayout::Unknown || m_targetLayout == PixelLayout::Unknown || source.height < 0)
        return false;
    m_source = source;
    m_target = target;
    const int targetHeight = target.height < 0 ? -target.height : target.height;
    const bool sameSize = source.width == target.width && source.height == targetHeight;
    m_rect = FitPicture(source.width, source.height, target.width, targetHeight);
    std::vector<FrameSize> halves;
    for (FrameSize size{source.width, source.height}; !sameSize && WorthHalving(size.width, size.height, m_rect);) {
        size = {size.width / 2, size.height / 2};
        halves.push_back(size);
    }
    m_pictureIsHalf = !sameSize && IsExactHalf(source.width, source.height, m_rect);
    // Same size: the client's kind (YUV or RGB) decides, one colour
    // conversion at most through the working layout. Shrunk to half or
    // smaller (halvings, or a picture exactly half the block): the block's
    // kind, so the halvings and the colour conversion run over fewer bytes.
    // Shrunk less (1080 rows into 720) with RGB on either side: RGB32,
    // whose bilinear scaler libyuv makes faster than the planar one
    // (measured with bench/convert: a YUY2 block into RGB32 1280 x 720 took
    // 1.0 to 1.1 ms this way, 1.5 to 1.6 ms through I420).
    PixelLayout decides = m_targetLayout;
    if (!sameSize && (!halves.empty() || m_pictureIsHalf))
        decides = m_sourceLayout;
    else if (!sameSize && IsRgbLayout(m_sourceLayout))
        decides = m_sourceLayout;
    m_working = IsRgbLayout(decides) ? PixelLayout::Rgb32 : PixelLayout::I420;
    try {
        // The source in the working layout: a strip at a time, or whole
        // when the bilinear pass reads it.
        const bool inStrips = sameSize || !halves.empty() || m_pictureIsHalf;
        const int sourceRows = inStrips ? (sameSize ? PairStripRows(m_sourceLayout) : kStripRows) : source.height;
        m_sourceWorking.assign(m_sourceLayout == m_working ? 0 : PlaneBytes(m_working, source.width, sourceRows), 0);
        m_targetWorking.assign(m_targetLayout == m_working ? 0 : PlaneBytes(m_working, target.width, targetHeight), 0);
        const bool rgbToYuy2 = m_targetLayout == PixelLayout::Yuy2 &&
                               (m_working == PixelLayout::Rgb32 || m_sourceLayout == PixelLayout::Rgb32);
        m_scratch.assign(rgbToYuy2 ? static_cast<size_t>(target.width + 1) / 2 * 2 * targetHeight * 2 : 0, 0);
        m_halves.clear();
        for (const FrameSize& size : halves)
            m_halves.emplace_back(PlaneBytes(m_working, size.width, size.height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_targetWorking.empty()) {
        // Top-down working picture: a negative height would flip it.
        const Picture working = PictureOf(m_working, target.width, -targetHeight, m_targetWorking.data());
        PaintBars(working, m_rect);
    }
    m_prepared = true;
    return true;
}

void FrameConverter::Convert(const uint8_t* source, uint8_t* target)
{
    if (!m_prepared)
        return;
    const Picture s = PictureOf(m_sourceLayout, m_source.width, m_source.height, source);
    const Picture d = PictureOf(m_targetLayout, m_target.width, m_target.height, target);
    const bool sameSize = s.width == d.width && s.height == d.height;
    if (sameSize) {
        if (s.layout == m_working)
            return FromWorking(s, d, m_scratch.data());
        if (d.layout == m_working)
            return ToWorking(s, d);
        if (ConvertDirectly(s, d, m_scratch.data()))
            return;
        const int stripRows = PairStripRows(s.layout);
        const Picture strip = PictureOf(m_working, s.width, -stripRows, m_sourceWorking.data());
        for (int y = 0; y < s.height; y += stripRows) {
            const int rows = std::min(stripRows, s.height - y);
            ToWorking(Rows(s, y, rows), Rows(strip, 0, rows));
            FromWorking(Rows(strip, 0, rows), Rows(d, y, rows), m_scratch.data());
        }
        return;
    }
    // The client's frame in the working layout: the frame itself, or the
    // working copy (its bars painted once) converted into it at the end.
    const bool direct = d.layout == m_working;
    const Picture to = direct ? d : PictureOf(m_working, d.width, -d.height, m_targetWorking.data());
    if (direct)
        PaintBars(d, m_rect);
    const Picture picture = SubPicture(to, m_rect);
    Picture from = s;
    size_t halved = 0;
    if (s.layout != m_working && (m_pictureIsHalf || !m_halves.empty())) {
        const Picture half =
            m_pictureIsHalf ? picture : PictureOf(m_working, s.width / 2, -(s.height / 2), m_halves[0].data());
        const Picture strip = PictureOf(m_working, s.width, -kStripRows, m_sourceWorking.data());
        for (int y = 0; y < s.height; y += kStripRows) {
            const int rows = std::min(kStripRows, s.height - y);
            ToWorking(Rows(s, y, rows), Rows(strip, 0, rows));
            Halve(Rows(strip, 0, rows), Rows(half, y / 2, rows / 2));
        }
        if (m_pictureIsHalf) {
            if (!direct)
                FromWorking(to, d, m_scratch.data());
            return;
        }
        from = half;
        halved = 1;
    } else if (s.layout != m_working) {
        from = PictureOf(m_working, s.width, -s.height, m_sourceWorking.data());
        ToWorking(s, from);
    }
    for (; halved < m_halves.size(); ++halved) {
        const Picture smaller = PictureOf(m_working, from.width / 2, -(from.height / 2), m_halves[halved].data());
        Halve(from, smaller);
        from = smaller;
    }
    Scale(from, picture);
    if (!direct)
        FromWorking(to, d, m_scratch.data());
}

} // namespace blockreader
