/*
 * Translates between stated frame formats and the pixel layouts the reader converts, with one
 * table of subtype, bit count and compression serving both directions. LayoutOf goes from format
 * to layout and rejects sizes the layout cannot hold; FormatOfLayout goes back and checks nothing.
 * OfferedFormats joins the two: it builds each candidate with FormatOfLayout and keeps it only if
 * LayoutOf recognises it. No state is kept between calls.
 */
#include "reader/ClientLayouts.h"

namespace blockreader {

namespace {

// FOURCC subtypes: XXXXXXXX-0000-0010-8000-00AA00389B71.
constexpr GUID FourccSubtype(uint32_t fourcc)
{
    return {fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// FOURCC codes hold their first character in the lowest byte: 0x4E is the N of NV12.
constexpr uint32_t kFourccNv12 = 0x3231564E;
constexpr uint32_t kFourccYuy2 = 0x32595559;
constexpr uint32_t kFourccI420 = 0x30323449;

// The bitmap subtypes of RGB32 and RGB24 frames.
constexpr GUID kSubtypeRgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID kSubtypeRgb24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

struct LayoutRow
{
    PixelLayout layout;
    GUID subtype;
    uint16_t bitCount;
    uint32_t compression;
};

// Searched by layout in RowOf and by subtype with bit count in LayoutOf, so a layout needs exactly
// one row here to work in both directions.
const LayoutRow kLayouts[] = {
    {PixelLayout::Nv12, FourccSubtype(kFourccNv12), 12, kFourccNv12},
    {PixelLayout::Yuy2, FourccSubtype(kFourccYuy2), 16, kFourccYuy2},
    {PixelLayout::I420, FourccSubtype(kFourccI420), 12, kFourccI420},
    {PixelLayout::Rgb32, kSubtypeRgb32, 32, BI_RGB},
    {PixelLayout::Rgb24, kSubtypeRgb24, 24, BI_RGB},
};

// Null for Unknown, which has no row; callers must test for it.
const LayoutRow* RowOf(PixelLayout layout)
{
    for (const LayoutRow& row : kLayouts) {
        if (row.layout == layout)
            return &row;
    }
    return nullptr;
}

bool IsRgb(PixelLayout layout)
{
    return layout == PixelLayout::Rgb32 || layout == PixelLayout::Rgb24;
}

} // namespace

const char* LayoutName(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Nv12:
        return "NV12";
    case PixelLayout::Yuy2:
        return "YUY2";
    case PixelLayout::I420:
        return "I420";
    case PixelLayout::Rgb32:
        return "RGB32";
    case PixelLayout::Rgb24:
        return "RGB24";
    case PixelLayout::Unknown:
        break;
    }
    return "?";
}

size_t PlaneBytes(PixelLayout layout, int width, int height)
{
    // Widened before multiplying, and the height's sign dropped, since it states only the row
    // order.
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height < 0 ? -height : height);
    switch (layout) {
    case PixelLayout::Nv12:
    case PixelLayout::I420:
        // Luma plus two quarter-size chroma planes, interleaved or not: 640 x 480 gives 307200 + 2
        // * 76800 = 460800 bytes.
        return w * h + 2 * ((w / 2) * (h / 2));
    case PixelLayout::Yuy2:
        return w * 2 * h;
    case PixelLayout::Rgb32:
        return w * 4 * h;
    case PixelLayout::Rgb24:
        return sharedvideo::RowStride<size_t>(w, 24) * h;
    case PixelLayout::Unknown:
        break;
    }
    return 0;
}

// Subtype and bit count must both match a row; the first match decides, and a failed size check
// ends the search with Unknown. Compression is not compared.
PixelLayout LayoutOf(const FrameFormat& format)
{
    for (const LayoutRow& row : kLayouts) {
        if (!IsEqualGUID(row.subtype, format.subtype) || row.bitCount != format.bitCount)
            continue;
        const int height = format.height < 0 ? -format.height : format.height;
        if (format.width < 20 || height < 20)
            return PixelLayout::Unknown;
        // YUV frames are top-down whatever the sign says; their chroma covers
        // pixel pairs, so both sides must be even (YUY2's rows only).
        if (!IsRgb(row.layout)) {
            if (format.width % 2 != 0 || (row.layout != PixelLayout::Yuy2 && height % 2 != 0))
                return PixelLayout::Unknown;
        }
        // A larger stated size passes, as row padding may add bytes; a smaller one would let a
        // conversion run past the frame's end.
        if (format.frameSize < PlaneBytes(row.layout, format.width, format.height))
            return PixelLayout::Unknown;
        return row.layout;
    }
    return PixelLayout::Unknown;
}

// An Unknown layout yields a default-constructed format. The height keeps its sign, and the size
// is not validated, so callers pass the result through LayoutOf.
FrameFormat FormatOfLayout(PixelLayout layout, int width, int height)
{
    FrameFormat format;
    const LayoutRow* row = RowOf(layout);
    if (!row)
        return format;
    format.subtype = row->subtype;
    format.width = width;
    format.height = height;
    format.bitCount = row->bitCount;
    format.compression = row->compression;
    format.frameSize = static_cast<uint32_t>(sharedvideo::FrameBytes(width, height, row->bitCount));
    return format;
}

std::vector<FrameFormat> OfferedFormats(const SharedVideoHeader& header)
{
    std::vector<FrameFormat> offered;
    if (header.frameSize == 0)
        return offered;
    const FrameFormat own = FormatOfHeader(header);
    // Pushed before any check, so a block whose frames cannot be converted still offers its own
    // type.
    offered.push_back(own);
    // Only whole frames the reader can decode are converted.
    if (!IsStreamableHeader(header) || LayoutOf(own) == PixelLayout::Unknown)
        return offered;
    const int width = own.width;
    const int height = own.height;
    const PixelLayout ownLayout = LayoutOf(own);
    const auto offerAt = [&](int w, int h) {
        for (PixelLayout layout : kOfferedLayouts) {
            // The block's own layout at its own size is the block's type.
            if (layout == ownLayout && w == width && h == height)
                continue;
            const FrameFormat format = FormatOfLayout(layout, w, h);
            // Drops layouts the size does not suit: a 641 x 481 RGB32 block gets RGB24 here but
            // none of the YUV formats.
            if (LayoutOf(format) != PixelLayout::Unknown)
                offered.push_back(format);
        }
    };
    offerAt(width, height);
    for (const FrameSize& size : kOfferedSizes) {
        // Both sides must fit: an 800 x 600 block skips 1280 x 720 and 960 x 540 and starts at 640
        // x 480.
        if (size.width > width || size.height > height)
            continue;
        // The block's own size was offered just above; a second pass would list its formats twice.
        if (size.width == width && size.height == height)
            continue;
        offerAt(size.width, size.height);
    }
    return offered;
}

} // namespace blockreader
