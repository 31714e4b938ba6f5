/*
 * Decodes one raw frame pixel by pixel and writes it out as an uncompressed bottom-up picture.
 * SaveFrameAsBmp wraps the frame in a PixelReader, which checks that the buffer holds a whole
 * picture and then answers for each pixel, whatever the source layout. Fits must have returned
 * true before At is called, because At does no bounds checks of its own.
 */
#include "tools/camgrab/ImageFile.h"

#include <uuids.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shared/SharedVideoHeader.h"

namespace {

struct Rgb
{
    uint8_t r, g, b;
};

uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// Integer BT.601 conversion for video-range samples, scaled by 256, with 128 added to round before
// the shift. With u and v at 128, y 16 gives 0 and y 235 gives (298 * 219 + 128) >> 8 = 255; y 255
// would give 278, which Clamp cuts to 255.
Rgb FromYuv(int y, int u, int v)
{
    const int c = y - 16, d = u - 128, e = v - 128;
    return {Clamp((298 * c + 409 * e + 128) >> 8), Clamp((298 * c - 100 * d - 208 * e + 128) >> 8),
            Clamp((298 * c + 516 * d + 128) >> 8)};
}

size_t RgbStride(int width, int bitCount)
{
    return sharedvideo::RowStride<size_t>(static_cast<size_t>(width), static_cast<size_t>(bitCount));
}

// Pixel (x, y) with y counted from the top of the picture; false when the
// frame is too short for the format.
class PixelReader
{
public:
    PixelReader(const VideoFormat& f, const uint8_t* data, size_t size)
        : m_f(f), m_data(data), m_size(size), m_rows(std::abs(f.height))
    {}

    bool Fits() const
    {
        const size_t w = m_f.width, h = m_rows;
        if (IsEqualGUID(m_f.subtype, MEDIASUBTYPE_NV12) || IsEqualGUID(m_f.subtype, MEDIASUBTYPE_YV12) ||
            IsEqualGUID(m_f.subtype, MEDIASUBTYPE_IYUV))
            return m_size >= w * h * 3 / 2;
        // Must come before the bit depth test: these formats have 16 bits per pixel too and would
        // pass for RGB.
        if (IsYuv422())
            return m_size >= w * h * 2;
        if (m_f.bitCount == 16 || m_f.bitCount == 24 || m_f.bitCount == 32)
            return m_size >= RgbStride(m_f.width, m_f.bitCount) * h;
        return false;
    }

    Rgb At(int x, int y) const
    {
        const size_t w = m_f.width, h = m_rows;
        if (IsEqualGUID(m_f.subtype, MEDIASUBTYPE_NV12)) {
            // One U, V byte pair serves a 2x2 block. At 640x480, pixel (5, 3) finds its U at
            // 307200 + 640 + 4 = 307844 and its V right after.
            const uint8_t* uv = m_data + w * h + (y / 2) * w + (x & ~1);
            return FromYuv(m_data[y * w + x], uv[0], uv[1]);
        }
        if (IsEqualGUID(m_f.subtype, MEDIASUBTYPE_YV12) || IsEqualGUID(m_f.subtype, MEDIASUBTYPE_IYUV)) {
            const size_t quarter = (w / 2) * (h / 2), at = (y / 2) * (w / 2) + x / 2;
            const uint8_t *first = m_data + w * h, *second = first + quarter;
            // Both formats hold two quarter-size chroma planes after the luma; YV12 stores V
            // first, IYUV stores U first.
            const bool yv12 = IsEqualGUID(m_f.subtype, MEDIASUBTYPE_YV12);
            return FromYuv(m_data[y * w + x], (yv12 ? second : first)[at], (yv12 ? first : second)[at]);
        }
        if (IsYuv422()) {
            // Two pixels share four bytes: x = 5 starts at byte 8 of its row and takes the second
            // luma sample.
            const uint8_t* pair = m_data + y * w * 2 + (x & ~1) * 2;
            if (IsEqualGUID(m_f.subtype, MEDIASUBTYPE_UYVY))
                return FromYuv(pair[1 + (x & 1) * 2], pair[0], pair[2]);
            return FromYuv(pair[(x & 1) * 2], pair[1], pair[3]);
        }
        // RGB: bottom-up unless the height is negative.
        const size_t row = m_f.height < 0 ? y : h - 1 - y;
        const uint8_t* p = m_data + row * RgbStride(m_f.width, m_f.bitCount) + x * (m_f.bitCount / 8);
        if (m_f.bitCount == 16) {
            const unsigned v = p[0] | (p[1] << 8);
            if (IsEqualGUID(m_f.subtype, MEDIASUBTYPE_RGB555))
                return {uint8_t(((v >> 10) & 31) << 3), uint8_t(((v >> 5) & 31) << 3), uint8_t((v & 31) << 3)};
            return {uint8_t(((v >> 11) & 31) << 3), uint8_t(((v >> 5) & 63) << 2), uint8_t((v & 31) << 3)};
        }
        return {p[2], p[1], p[0]};
    }

private:
    bool IsYuv422() const
    {
        return IsEqualGUID(m_f.subtype, MEDIASUBTYPE_YUY2) || IsEqualGUID(m_f.subtype, MEDIASUBTYPE_UYVY);
    }
    // Only a reference and a pointer are held, so the format and the frame must outlive the
    // reader.
    const VideoFormat& m_f;
    const uint8_t* m_data;
    size_t m_size;
    size_t m_rows;
};

} // namespace

bool SaveFrameAsBmp(const std::wstring& path, const VideoFormat& format, const uint8_t* data, size_t size)
{
    PixelReader reader(format, data, size);
    if (format.width <= 0 || format.height == 0 || !reader.Fits())
        return false;
    const int width = format.width, height = std::abs(format.height);
    const size_t stride = RgbStride(width, 24);
    std::vector<uint8_t> pixels(stride * height);
    for (int y = 0; y < height; ++y) {
        // The positive biHeight below declares bottom-up rows, so the top line goes last in the
        // buffer.
        uint8_t* row = pixels.data() + (height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const Rgb c = reader.At(x, y);
            row[x * 3] = c.b;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.r;
        }
    }
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(pixels.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());

    FILE* out = _wfopen(path.c_str(), L"wb");
    if (!out)
        return false;
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
              std::fwrite(pixels.data(), pixels.size(), 1, out) == 1;
    // fclose comes first in the expression so that the file is closed even after a failed write;
    // its own result counts because buffered data may only reach the disk here.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}
