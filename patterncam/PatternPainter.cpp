#include "patterncam/PatternPainter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace patterncam {
namespace {

struct Rgb
{
    uint8_t r, g, b;
};
struct Yuv
{
    uint8_t y, u, v;
};

// Classic colour bars, left to right.
constexpr Rgb kBars[] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {16, 16, 16},
};
constexpr int kBarCount = 8;
constexpr Rgb kBox = {128, 128, 128};

// Studio-range BT.601, as capture devices deliver YUV.
Yuv ToYuv(Rgb c)
{
    return Yuv{static_cast<uint8_t>(((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8) + 16),
               static_cast<uint8_t>(((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8) + 128),
               static_cast<uint8_t>(((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8) + 128)};
}

// The picture's geometry for one frame: bars scroll 8 pixels a frame, the
// box moves 4 rows a frame from top to bottom and starts over.
struct Scene
{
    int width, height, frame;
    int BoxSize() const { return std::max(8, height / 6) & ~1; }
    int BoxLeft() const { return (width / 2 - BoxSize() / 2) & ~1; }
    int BoxTop() const { return ((frame * 4) % std::max(1, height - BoxSize())) & ~1; }
    bool InBoxRows(int y) const { return y >= BoxTop() && y < BoxTop() + BoxSize(); }
    bool InBoxColumns(int x) const { return x >= BoxLeft() && x < BoxLeft() + BoxSize(); }
    Rgb ColourAt(int x, bool boxRow) const
    {
        if (boxRow && InBoxColumns(x))
            return kBox;
        const int barWidth = std::max(1, width / kBarCount);
        const int shifted = (x + frame * 8) % (barWidth * kBarCount);
        return kBars[shifted / barWidth];
    }
};

// One packed row of the scene (plain or crossing the box), in the capability's layout.
void PackRow(const Capability& capability, const Scene& scene, bool boxRow, uint8_t* row)
{
    for (int x = 0; x < scene.width; ++x) {
        const Rgb c = scene.ColourAt(x, boxRow);
        switch (capability.layout) {
        case PixelLayout::Rgb24:
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
            break;
        case PixelLayout::Rgb32:
            row[4 * x] = c.b;
            row[4 * x + 1] = c.g;
            row[4 * x + 2] = c.r;
            row[4 * x + 3] = 255;
            break;
        case PixelLayout::Yuy2: {
            // Y0 U Y1 V: each pair takes the chroma of its even pixel.
            const Yuv even = ToYuv(scene.ColourAt(x & ~1, boxRow));
            row[2 * x] = ToYuv(c).y;
            row[2 * x + 1] = (x % 2 == 0) ? even.u : even.v;
            break;
        }
        case PixelLayout::Nv12:
            row[x] = ToYuv(c).y;
            break;
        }
    }
}

// The interleaved U V row of NV12 for a pair of picture rows.
void PackChromaRow(const Scene& scene, bool boxRow, uint8_t* row)
{
    for (int x = 0; x + 1 < scene.width; x += 2) {
        const Yuv p = ToYuv(scene.ColourAt(x, boxRow));
        row[x] = p.u;
        row[x + 1] = p.v;
    }
}

} // namespace

void PaintFrame(const Capability& capability, const patterncam::Stamp& stamp, uint8_t* buffer)
{
    const Scene scene{capability.width, std::abs(capability.height), static_cast<int>(stamp.frameNumber % 1000000)};
    const auto geometry = patterncam::GeometryFor(capability.subtype->Data1, capability.width, capability.height);
    const size_t stride = geometry->stride;
    const int rows = scene.height;
    // Bottom-up bitmaps keep the picture's top row last in memory.
    const bool bottomUp =
        (capability.layout == PixelLayout::Rgb24 || capability.layout == PixelLayout::Rgb32) && capability.height > 0;

    std::vector<uint8_t> plain(stride), box(stride);
    PackRow(capability, scene, false, plain.data());
    PackRow(capability, scene, true, box.data());
    for (int y = 0; y < rows; ++y) {
        const int memoryRow = bottomUp ? rows - 1 - y : y;
        std::memcpy(buffer + memoryRow * stride, scene.InBoxRows(y) ? box.data() : plain.data(), stride);
    }
    if (capability.layout == PixelLayout::Nv12) {
        PackChromaRow(scene, false, plain.data());
        PackChromaRow(scene, true, box.data());
        uint8_t* chroma = buffer + stride * rows;
        for (int y = 0; y < rows / 2; ++y)
            std::memcpy(chroma + y * stride, scene.InBoxRows(2 * y) ? box.data() : plain.data(), stride);
    }

    patterncam::WriteStamp(buffer, stamp);
    patterncam::WriteStamp(buffer + (geometry->rows - 1) * stride, stamp);
}

} // namespace patterncam
