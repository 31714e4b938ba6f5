/*
 * Turns a proposed DirectShow media type into a plan of row copies, then carries samples into the
 * block's frame by that plan. DescribeVideoInput finds the subtype in the table of accepted types,
 * checks the bitmap header and target rectangle, and fills a FrameLayout with the sizes and one
 * RowCopy per plane. HeaderFor and CopyFrame work from that layout alone, so DescribeVideoInput
 * has to succeed before either is used. The source steps follow the buffer's pitch and the target
 * steps the picture's width, which drops the buffer's extra columns and rows on the way.
 */
#include "renderer/FrameLayout.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <cstdlib>

#include "shared/SharedVideoHeader.h"

namespace sharedmem {
namespace {

// Not declared by the SDK headers we build with.
constexpr GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// How a type's planes are arranged, which decides the compression check, which dimensions must be
// even, and the number of copies: one for Rgb and PackedYuv, two for Nv12, three for Yuv420Planar.
enum class Kind
{
    Rgb,
    PackedYuv,
    Nv12,
    Yuv420Planar
};

struct AcceptedType
{
    const GUID* subtype;
    uint16_t bitCount;
    Kind kind;
};

// The uncompressed types the block carries unchanged; anything else is
// refused so that intelligent connect inserts a converter or decoder.
const AcceptedType kAccepted[] = {
    {&MEDIASUBTYPE_RGB32, 32, Kind::Rgb},      {&MEDIASUBTYPE_ARGB32, 32, Kind::Rgb},
    {&MEDIASUBTYPE_RGB24, 24, Kind::Rgb},      {&MEDIASUBTYPE_RGB565, 16, Kind::Rgb},
    {&MEDIASUBTYPE_RGB555, 16, Kind::Rgb},     {&MEDIASUBTYPE_YUY2, 16, Kind::PackedYuv},
    {&MEDIASUBTYPE_UYVY, 16, Kind::PackedYuv}, {&MEDIASUBTYPE_NV12, 12, Kind::Nv12},
    {&kSubtypeI420, 12, Kind::Yuv420Planar},   {&MEDIASUBTYPE_YV12, 12, Kind::Yuv420Planar},
};

const AcceptedType* FindAccepted(const GUID& subtype)
{
    for (const auto& accepted : kAccepted)
        if (IsEqualGUID(*accepted.subtype, subtype))
            return &accepted;
    return nullptr;
}

// Serves the buffer's width and the picture's width alike, so source and target pitch follow the
// same rounding and come out equal when the widths are.
uint64_t DibStride(uint64_t width, uint64_t bitCount)
{
    return sharedvideo::RowStride(width, bitCount);
}

// The bitmap header and target rectangle of either video format block, after
// checking that the block is as long as its type needs.
bool ReadFormat(const AM_MEDIA_TYPE& type, BITMAPINFOHEADER* bitmap, RECT* target)
{
    if (!type.pbFormat)
        return false;
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo)) {
        // The length is checked before the cast, since reading the structure from a shorter block
        // would run past its end.
        if (type.cbFormat < sizeof(VIDEOINFOHEADER))
            return false;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        *bitmap = info->bmiHeader;
        *target = info->rcTarget;
        return true;
    }
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2)) {
        if (type.cbFormat < sizeof(VIDEOINFOHEADER2))
            return false;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        *bitmap = info->bmiHeader;
        *target = info->rcTarget;
        return true;
    }
    return false;
}

bool CompressionMatches(const AcceptedType& accepted, const GUID& subtype, DWORD compression)
{
    // An RGB subtype already names its pixel layout, so either compression value will do here.
    if (accepted.kind == Kind::Rgb)
        return compression == BI_RGB || compression == BI_BITFIELDS;
    return compression == subtype.Data1; // the FOURCC of a YUV type
}

} // namespace

// The result is built in a local and assigned at the very end, so a refused type leaves the
// caller's layout untouched.
HRESULT DescribeVideoInput(const AM_MEDIA_TYPE* type, FrameLayout* layout)
{
    if (!type || !layout)
        return E_POINTER;
    if (!IsEqualGUID(type->majortype, MEDIATYPE_Video))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const AcceptedType* accepted = FindAccepted(type->subtype);
    if (!accepted)
        return VFW_E_TYPE_NOT_ACCEPTED;
    BITMAPINFOHEADER bitmap{};
    RECT target{};
    if (!ReadFormat(*type, &bitmap, &target))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (bitmap.biBitCount != accepted->bitCount || !CompressionMatches(*accepted, type->subtype, bitmap.biCompression))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // A negative height is allowed and means top-down rows for RGB. LONG_MIN has no positive
    // counterpart in a LONG.
    if (bitmap.biWidth <= 0 || bitmap.biHeight == 0 || bitmap.biHeight == LONG_MIN)
        return VFW_E_TYPE_NOT_ACCEPTED;

    // The buffer is biWidth pixels wide (its pitch); the picture may be a
    // narrower rectangle at its top left, given by rcTarget.
    const uint64_t bufferWidth = static_cast<uint64_t>(bitmap.biWidth);
    const uint64_t bufferRows = static_cast<uint64_t>(std::llabs(bitmap.biHeight));
    uint64_t width = bufferWidth, height = bufferRows;
    // An empty rectangle means the whole buffer is the picture. With biWidth 1920 and a rectangle
    // of 0, 0, 1904, 1080, the width becomes 1904 while the source pitch still comes from 1920.
    if (target.right > target.left && target.bottom > target.top) {
        if (target.left != 0 || target.top != 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        width = static_cast<uint64_t>(target.right);
        height = static_cast<uint64_t>(target.bottom);
        if (width > bufferWidth || height > bufferRows)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The header holds the width in 16 bits and the height in 15.
    if (width > 65535 || height > 32767)
        return VFW_E_TYPE_NOT_ACCEPTED;
    const bool chromaHalvesWidth = accepted->kind != Kind::Rgb;
    const bool chromaHalvesHeight = accepted->kind == Kind::Nv12 || accepted->kind == Kind::Yuv420Planar;
    // The buffer must be even as well as the picture: chroma pitches and plane sizes are halved by
    // integer division, and a rounded half would shift every later row or plane.
    if (chromaHalvesWidth && (width % 2 || bufferWidth % 2))
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (chromaHalvesHeight && (height % 2 || bufferRows % 2))
        return VFW_E_TYPE_NOT_ACCEPTED;

    // The code below counts up from copyCount and leaves some offsets unset, so it relies on a new
    // FrameLayout starting with these at zero.
    FrameLayout result;
    result.subtype = type->subtype;
    result.width = static_cast<uint16_t>(width);
    result.height = static_cast<int16_t>(height);
    result.bitCount = accepted->bitCount;
    result.compression = bitmap.biCompression;
    const uint64_t frameSize =
        sharedvideo::FrameBytes(static_cast<int64_t>(width), static_cast<int64_t>(height), accepted->bitCount);

    uint64_t sampleBytes = 0;
    switch (accepted->kind) {
    case Kind::Rgb:
    case Kind::PackedYuv: {
        const uint64_t sourcePitch = DibStride(bufferWidth, accepted->bitCount);
        const uint64_t targetPitch = DibStride(width, accepted->bitCount);
        sampleBytes = sourcePitch * bufferRows;
        RowCopy& copy = result.copies[result.copyCount++];
        copy.targetPitch = static_cast<uint32_t>(targetPitch);
        // A whole target stride is copied per row, padding included; the test for one straight
        // copy needs the two to be equal.
        copy.rowBytes = static_cast<uint32_t>(targetPitch);
        copy.rows = static_cast<uint32_t>(height);
        const bool topDownRgb = accepted->kind == Kind::Rgb && bitmap.biHeight < 0;
        if (topDownRgb) {
            // The picture's bottom row (memory row height-1) becomes the first row written.
            copy.sourceOffset = static_cast<int64_t>((height - 1) * sourcePitch);
            // The negative pitch walks back up through memory: for 480 rows the copy starts at row
            // 479 and ends at row 0, which makes the frame bottom-up.
            copy.sourcePitch = -static_cast<int64_t>(sourcePitch);
        } else if (accepted->kind == Kind::Rgb) {
            // Bottom-up: the picture's top rows are the last ones in memory.
            copy.sourceOffset = static_cast<int64_t>((bufferRows - height) * sourcePitch);
            // With 1088 buffer rows and a 1080-row picture, the first 8 rows in memory lie below
            // the picture and are skipped.
            copy.sourcePitch = static_cast<int64_t>(sourcePitch);
        } else {
            copy.sourcePitch = static_cast<int64_t>(sourcePitch); // YUV is top-down whatever the sign
        }
        break;
    }
    case Kind::Nv12:
    case Kind::Yuv420Planar: {
        const uint64_t lumaPitch = bufferWidth;
        const uint64_t lumaBytes = lumaPitch * bufferRows;
        RowCopy& luma = result.copies[result.copyCount++];
        luma.sourcePitch = static_cast<int64_t>(lumaPitch);
        luma.targetPitch = luma.rowBytes = static_cast<uint32_t>(width);
        luma.rows = static_cast<uint32_t>(height);
        if (accepted->kind == Kind::Nv12) {
            // Interleaved chroma has half the rows at the full luma pitch. For a 1920x1080 picture
            // in a 1920x1088 buffer it starts at 2,088,960 in the sample but at 2,073,600 in the
            // frame.
            RowCopy& chroma = result.copies[result.copyCount++];
            chroma.sourceOffset = static_cast<int64_t>(lumaBytes);
            chroma.sourcePitch = static_cast<int64_t>(lumaPitch);
            chroma.targetOffset = static_cast<uint32_t>(width * height);
            chroma.targetPitch = chroma.rowBytes = static_cast<uint32_t>(width);
            chroma.rows = static_cast<uint32_t>(height / 2);
            sampleBytes = lumaBytes + lumaPitch * (bufferRows / 2);
        } else {
            const uint64_t chromaPitch = lumaPitch / 2;
            const uint64_t chromaPlane = chromaPitch * (bufferRows / 2);
            // Both chroma planes keep the order they have in the sample; the subtype passed on
            // tells which comes first. At 640x480 without cropping they start at 307,200 and
            // 384,000.
            for (int plane = 0; plane < 2; ++plane) {
                RowCopy& chroma = result.copies[result.copyCount++];
                chroma.sourceOffset = static_cast<int64_t>(lumaBytes + plane * chromaPlane);
                chroma.sourcePitch = static_cast<int64_t>(chromaPitch);
                chroma.targetOffset = static_cast<uint32_t>(width * height + plane * (width / 2) * (height / 2));
                chroma.targetPitch = chroma.rowBytes = static_cast<uint32_t>(width / 2);
                chroma.rows = static_cast<uint32_t>(height / 2);
            }
            sampleBytes = lumaBytes + 2 * chromaPlane;
        }
        break;
    }
    }

    // Both sizes must fit the 32-bit fields and a block behind its header.
    if (frameSize == 0 || frameSize > 0xFFFFFFFFull - sharedvideo::kFrameOffset || sampleBytes > 0xFFFFFFFFull)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The check above keeps these casts from losing bits. The width and height limits alone would
    // not: 65535x32767 at 32 bits needs over 8 GB.
    result.frameSize = static_cast<uint32_t>(frameSize);
    // Counts the whole buffer, including rows and columns outside the picture.
    result.sampleBytes = static_cast<uint32_t>(sampleBytes);
    // When every plane lies in the sample exactly where it goes in the frame,
    // one straight copy replaces the row loops (the common case).
    result.contiguous = result.sampleBytes <= result.frameSize;
    // Equal offsets and pitches are not enough: a YUY2 buffer with 1088 rows for a 1080-row
    // picture matches in both, yet copying all of it would overrun the frame. The size comparison
    // above rules that out.
    for (int i = 0; i < result.copyCount; ++i) {
        const RowCopy& copy = result.copies[i];
        result.contiguous = result.contiguous && copy.sourceOffset == copy.targetOffset &&
                            copy.sourcePitch == copy.targetPitch && copy.rowBytes == copy.targetPitch;
    }
    *layout = result;
    return S_OK;
}

// States the picture's size, not the buffer's; fields not set here stay zero.
SharedVideoHeader HeaderFor(const FrameLayout& layout)
{
    SharedVideoHeader header{};
    header.subtype = layout.subtype;
    header.frameSize = layout.frameSize;
    header.width = layout.width;
    header.height = layout.height;
    header.planes = 1;
    header.bitCount = layout.bitCount;
    // Only the low 16 bits fit: I420's 0x30323449 is stored as 0x3449, and StatedCompression gets
    // the whole code back from the subtype.
    header.compression = static_cast<uint16_t>(layout.compression & 0xFFFF);
    return header;
}

// The sample must hold at least sampleBytes and the frame have room for frameSize, as neither is
// checked here.
void CopyFrame(const FrameLayout& layout, const uint8_t* sample, uint8_t* frame)
{
    if (layout.contiguous) {
        std::memcpy(frame, sample, layout.sampleBytes);
        return;
    }
    for (int i = 0; i < layout.copyCount; ++i) {
        const RowCopy& copy = layout.copies[i];
        const uint8_t* source = sample + copy.sourceOffset;
        uint8_t* target = frame + copy.targetOffset;
        for (uint32_t row = 0; row < copy.rows; ++row) {
            std::memcpy(target, source, copy.rowBytes);
            // The source pitch is signed, so this steps backwards for top-down RGB.
            source += copy.sourcePitch;
            target += copy.targetPitch;
        }
    }
}

} // namespace sharedmem
