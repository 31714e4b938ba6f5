// Colour bars of known values in every layout the reader converts, written
// and read back by this file's own BT.601 arithmetic, so conversions are
// checked against the colour science rather than against the library that
// does them. The lower half repeats the bars in reverse order, so a picture
// turned upside down or mirrored is told from a right one.
#pragma once

#include "reader/ClientLayouts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace colourbars {

using blockreader::PixelLayout;

struct Rgb
{
    int r, g, b;
};

inline constexpr Rgb kBars[] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
inline constexpr int kBarCount = 8;
inline constexpr Rgb kBlack = {0, 0, 0};

struct Yuv
{
    int y, u, v;
};

inline int Clamp(double value)
{
    return std::clamp(static_cast<int>(std::lround(value)), 0, 255);
}

// BT.601, studio range: what DirectShow and Media Foundation assume for
// YUV frames of standard-definition and webcam sources.
inline Yuv ToYuv(const Rgb& c)
{
    return {Clamp(16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255),
            Clamp(128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255),
            Clamp(128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255)};
}

inline Rgb ToRgb(const Yuv& p)
{
    const double y = 1.164383 * (p.y - 16), u = p.u - 128.0, v = p.v - 128.0;
    return {Clamp(y + 1.596027 * v), Clamp(y - 0.391762 * u - 0.812968 * v), Clamp(y + 2.017232 * u)};
}

// The bar colour of pixel (x, y) of a width × height picture (top row 0).
inline Rgb BarAt(int x, int y, int width, int height)
{
    const int bar = x * kBarCount / width;
    return kBars[y < height / 2 ? bar : kBarCount - 1 - bar];
}

inline size_t RgbStride(PixelLayout layout, int width)
{
    const size_t bytes = static_cast<size_t>(width) * (layout == PixelLayout::Rgb32 ? 4 : 3);
    return (bytes + 3) & ~size_t{3};
}

// A picture of `width` × `height` in `layout`, as the block carries it
// (RGB bottom-up). `frameSize` bytes, the rest zero.
inline std::vector<uint8_t> MakeFrame(PixelLayout layout, int width, int height, size_t frameSize)
{
    std::vector<uint8_t> frame(frameSize, 0);
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb c = BarAt(x, y, width, height);
            const Yuv p = ToYuv(c);
            switch (layout) {
            case PixelLayout::Nv12:
                frame[y * w + x] = static_cast<uint8_t>(p.y);
                frame[w * h + (y / 2) * w + (x / 2) * 2] = static_cast<uint8_t>(p.u);
                frame[w * h + (y / 2) * w + (x / 2) * 2 + 1] = static_cast<uint8_t>(p.v);
                break;
            case PixelLayout::I420:
                frame[y * w + x] = static_cast<uint8_t>(p.y);
                frame[w * h + (y / 2) * (w / 2) + x / 2] = static_cast<uint8_t>(p.u);
                frame[w * h + (w / 2) * (h / 2) + (y / 2) * (w / 2) + x / 2] = static_cast<uint8_t>(p.v);
                break;
            case PixelLayout::Yuy2: {
                uint8_t* pair = &frame[y * w * 2 + (x / 2) * 4];
                pair[x % 2 == 0 ? 0 : 2] = static_cast<uint8_t>(p.y);
                pair[1] = static_cast<uint8_t>(p.u);
                pair[3] = static_cast<uint8_t>(p.v);
                break;
            }
            case PixelLayout::Rgb32:
            case PixelLayout::Rgb24: {
                const size_t size = layout == PixelLayout::Rgb32 ? 4 : 3;
                uint8_t* px = &frame[(h - 1 - y) * RgbStride(layout, width) + x * size];
                px[0] = static_cast<uint8_t>(c.b);
                px[1] = static_cast<uint8_t>(c.g);
                px[2] = static_cast<uint8_t>(c.r);
                break;
            }
            case PixelLayout::Unknown:
                break;
            }
        }
    }
    return frame;
}

// The colour of pixel (x, y) of a frame in `layout` (RGB bottom-up unless
// `topDown`).
inline Rgb PixelAt(const uint8_t* frame, PixelLayout layout, int width, int height, int x, int y, bool topDown = false)
{
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    switch (layout) {
    case PixelLayout::Nv12:
        return ToRgb(
            {frame[y * w + x], frame[w * h + (y / 2) * w + (x / 2) * 2], frame[w * h + (y / 2) * w + (x / 2) * 2 + 1]});
    case PixelLayout::I420:
        return ToRgb({frame[y * w + x], frame[w * h + (y / 2) * (w / 2) + x / 2],
                      frame[w * h + (w / 2) * (h / 2) + (y / 2) * (w / 2) + x / 2]});
    case PixelLayout::Yuy2: {
        const uint8_t* pair = &frame[y * w * 2 + (x / 2) * 4];
        return ToRgb({pair[x % 2 == 0 ? 0 : 2], pair[1], pair[3]});
    }
    case PixelLayout::Rgb32:
    case PixelLayout::Rgb24: {
        const size_t size = layout == PixelLayout::Rgb32 ? 4 : 3;
        const size_t row = topDown ? static_cast<size_t>(y) : h - 1 - y;
        const uint8_t* px = &frame[row * RgbStride(layout, width) + x * size];
        return {px[2], px[1], px[0]};
    }
    case PixelLayout::Unknown:
        break;
    }
    return {-1, -1, -1};
}

inline bool Near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

} // namespace colourbars
