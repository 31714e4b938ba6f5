// How the renderer turns input types into published frames: which types it
// takes, what header it announces, and how rows are reordered or unpadded.
#include "renderer/FrameLayout.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

namespace {

// Checks the step from a media type to a published frame without any filter, graph or shared
// memory. VideoType builds a type by hand, DescribeVideoInput accepts it and fills a FrameLayout
// or refuses it, and HeaderFor and CopyFrame then work from that layout alone. The layout is
// therefore used only after S_OK. Accepted and refused types are tables of cases, while the copy
// tests feed samples with recognisable bytes and look up where each one lands in the frame.
constexpr GUID kI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID kMjpg = {0x47504A4D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A video media type with its own format block.
struct VideoType
{
    // type.pbFormat points into format and is set by Sync. A copied VideoType keeps pointing at
    // the source's block until Sync is called on the copy.
    AM_MEDIA_TYPE type{};
    std::vector<uint8_t> format;

    // The block is zeroed and only the listed fields are set. An empty target, the default, stands
    // for the whole buffer; a target such as {0, 0, 640, 480} in a buffer 704 wide selects a
    // narrower picture.
    VideoType(const GUID& subtype, int width, int height, int bitCount, DWORD compression, bool info2 = false,
              RECT target = {})
    {
        type.majortype = MEDIATYPE_Video;
        type.subtype = subtype;
        type.formattype = info2 ? FORMAT_VideoInfo2 : FORMAT_VideoInfo;
        format.assign(info2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER), 0);
        // bmiHeader sits at a different offset in the two structures, so the pointer has to be
        // taken through the one that formattype declares.
        BITMAPINFOHEADER* bitmap = info2 ? &reinterpret_cast<VIDEOINFOHEADER2*>(format.data())->bmiHeader
                                         : &reinterpret_cast<VIDEOINFOHEADER*>(format.data())->bmiHeader;
        RECT* rcTarget = info2 ? &reinterpret_cast<VIDEOINFOHEADER2*>(format.data())->rcTarget
                               : &reinterpret_cast<VIDEOINFOHEADER*>(format.data())->rcTarget;
        *rcTarget = target;
        bitmap->biSize = sizeof *bitmap;
        bitmap->biWidth = width;
        bitmap->biHeight = height;
        bitmap->biPlanes = 1;
        bitmap->biBitCount = static_cast<WORD>(bitCount);
        bitmap->biCompression = compression;
        Sync();
    }
    // Needed after each resize of format, which changes the size and may move the buffer. An empty
    // block becomes a null pointer with length 0.
    void Sync()
    {
        type.cbFormat = static_cast<ULONG>(format.size());
        type.pbFormat = format.empty() ? nullptr : format.data();
    }
};

struct AcceptCase
{
    const char* name;
    VideoType type;
    uint16_t width;
    int16_t height;
    uint16_t bitCount;
    // The header has room for only the low 16 bits of biCompression: 0x32595559 is published as
    // 0x5559, and BI_BITFIELDS as 3.
    uint16_t compression;
    uint32_t frameSize;
    // Length of the incoming sample, padding included, while frameSize covers only what is
    // published. For the 640-wide picture in a 704-wide buffer these are 704 * 4 * 480 = 1351680
    // and 1228800.
    uint32_t sampleBytes;
};

TEST(FrameLayout, AcceptedTypesPublishWhatReadersDerive)
{
    // Published rows round up to 4 bytes: 641 RGB24 pixels take 1923 bytes and so 1924. The 12-bit
    // formats follow the same rule, so at width 100 a row of 150 bytes becomes 152 and the frame
    // 7600 bytes, though the YV12 sample has only 7500.
    const AcceptCase cases[] = {
        {"RGB24 bottom-up", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB), 640, 480, 24, 0, 921600, 921600},
        {"RGB24 top-down publishes a positive height", VideoType(MEDIASUBTYPE_RGB24, 320, -240, 24, BI_RGB), 320, 240,
         24, 0, 230400, 230400},
        {"RGB24 odd width keeps 4-byte rows", VideoType(MEDIASUBTYPE_RGB24, 641, 480, 24, BI_RGB), 641, 480, 24, 0,
         1924 * 480, 1924 * 480},
        {"RGB32", VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32, BI_RGB), 640, 480, 32, 0, 1228800, 1228800},
        {"ARGB32", VideoType(MEDIASUBTYPE_ARGB32, 64, 48, 32, BI_RGB), 64, 48, 32, 0, 64 * 4 * 48, 64 * 4 * 48},
        {"RGB565 with bit fields", VideoType(MEDIASUBTYPE_RGB565, 640, 480, 16, BI_BITFIELDS), 640, 480, 16, 3, 614400,
         614400},
        {"RGB555", VideoType(MEDIASUBTYPE_RGB555, 320, 240, 16, BI_RGB), 320, 240, 16, 0, 153600, 153600},
        {"YUY2 in VIDEOINFOHEADER2", VideoType(MEDIASUBTYPE_YUY2, 1920, 1080, 16, 0x32595559, true), 1920, 1080, 16,
         0x5559, 4147200, 4147200},
        {"UYVY", VideoType(MEDIASUBTYPE_UYVY, 1280, 720, 16, 0x59565955), 1280, 720, 16, 0x5955, 1843200, 1843200},
        {"NV12", VideoType(MEDIASUBTYPE_NV12, 1920, 1080, 12, 0x3231564E), 1920, 1080, 12, 0x564E, 3110400, 3110400},
        {"I420", VideoType(kI420, 640, 480, 12, 0x30323449), 640, 480, 12, 0x3449, 460800, 460800},
        {"YV12 whose width is no multiple of 8 pads the published frame",
         VideoType(MEDIASUBTYPE_YV12, 100, 50, 12, 0x32315659), 100, 50, 12, 0x5659, 152 * 50, 7500},
        {"RGB32 picture narrower than its buffer",
         VideoType(MEDIASUBTYPE_RGB32, 704, 480, 32, BI_RGB, false, {0, 0, 640, 480}), 640, 480, 32, 0, 1228800,
         704 * 4 * 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sharedmem::FrameLayout layout;
        ASSERT_EQ(sharedmem::DescribeVideoInput(&c.type.type, &layout), S_OK);
        const SharedVideoHeader header = sharedmem::HeaderFor(layout);
        EXPECT_TRUE(IsEqualGUID(header.subtype, c.type.type.subtype));
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.planes, 1);
        EXPECT_EQ(header.bitCount, c.bitCount);
        EXPECT_EQ(header.compression, c.compression);
        EXPECT_EQ(header.frameSize, c.frameSize);
        // Readers know only width, height and bit count, so the announced size must equal what
        // this formula gives, even where a planar picture then leaves spare bytes at the end.
        EXPECT_EQ(uint64_t{header.frameSize}, sharedvideo::FrameBytes(header.width, header.height, header.bitCount))
            << "readers derive the frame size from the header";
        EXPECT_EQ(layout.sampleBytes, c.sampleBytes);
    }
}

struct RefuseCase
{
    const char* name;
    VideoType type;
};

// Takes its argument by value, so the caller's type stays whole. Sync then makes the copy point at
// its own shortened block.
VideoType Truncated(VideoType type, size_t bytes)
{
    type.format.resize(bytes);
    type.Sync();
    return type;
}

// Without a Sync the result still points at the format block of the type passed in, which must
// outlive it. The named types in the test below do.
VideoType WithMajor(VideoType type, const GUID& major)
{
    type.type.majortype = major;
    return type;
}

VideoType WithFormatType(VideoType type, const GUID& formatType)
{
    type.type.formattype = formatType;
    return type;
}

TEST(FrameLayout, RefusesTypesTheBlockCannotCarry)
{
    // Both base types are acceptable as they stand, so each case derived from them is refused for
    // its single change.
    const VideoType rgb24(MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB);
    const VideoType yuy2v2(MEDIASUBTYPE_YUY2, 1920, 1080, 16, 0x32595559, true);
    // Several cases sit just past a limit. Width 70000 exceeds 65535, and height -40000 would be
    // published as 40000, above the 32767 a signed 16-bit field holds. The target {8, 0, 648, 480}
    // is 640 wide and fits into 704, so only its left edge can be the reason for refusal.
    const RefuseCase cases[] = {
        {"compressed subtype (a decoder must come first)", VideoType(kMjpg, 640, 480, 24, 0x47504A4D)},
        {"VIDEOINFOHEADER block one byte short", Truncated(rgb24, sizeof(VIDEOINFOHEADER) - 1)},
        {"VIDEOINFOHEADER2 block one byte short", Truncated(yuy2v2, sizeof(VIDEOINFOHEADER2) - 1)},
        {"VIDEOINFOHEADER2 type with a VIDEOINFOHEADER-sized block", Truncated(yuy2v2, sizeof(VIDEOINFOHEADER))},
        {"no format block", Truncated(rgb24, 0)},
        {"audio", WithMajor(rgb24, MEDIATYPE_Audio)},
        {"wave format block", WithFormatType(rgb24, FORMAT_WaveFormatEx)},
        {"bit count contradicts subtype", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 32, BI_RGB)},
        {"FOURCC contradicts subtype", VideoType(MEDIASUBTYPE_YUY2, 640, 480, 16, 0x59565955)},
        {"width beyond 16 bits", VideoType(MEDIASUBTYPE_RGB32, 70000, 10, 32, BI_RGB)},
        {"height beyond 15 bits", VideoType(MEDIASUBTYPE_RGB32, 10, -40000, 32, BI_RGB)},
        {"zero width", VideoType(MEDIASUBTYPE_RGB32, 0, 480, 32, BI_RGB)},
        {"zero height", VideoType(MEDIASUBTYPE_RGB32, 640, 0, 32, BI_RGB)},
        {"odd YUY2 width", VideoType(MEDIASUBTYPE_YUY2, 641, 480, 16, 0x32595559)},
        {"odd NV12 height", VideoType(MEDIASUBTYPE_NV12, 640, 481, 12, 0x3231564E)},
        {"target wider than the buffer", VideoType(MEDIASUBTYPE_RGB32, 640, 480, 32, BI_RGB, false, {0, 0, 704, 480})},
        {"target off the top left", VideoType(MEDIASUBTYPE_RGB32, 704, 480, 32, BI_RGB, false, {8, 0, 648, 480})},
    };
    for (const auto& c : cases) {
        sharedmem::FrameLayout layout;
        EXPECT_EQ(sharedmem::DescribeVideoInput(&c.type.type, &layout), VFW_E_TYPE_NOT_ACCEPTED) << c.name;
    }
    sharedmem::FrameLayout layout;
    // A null type is a caller's error and has its own code, apart from the refusal of a type that
    // could be read.
    EXPECT_EQ(sharedmem::DescribeVideoInput(nullptr, &layout), E_POINTER);
}

// A sample whose every row starts with its own memory row number.
std::vector<uint8_t> NumberedRows(size_t pitch, size_t rows, size_t extra = 0)
{
    // Numbers start at 1 so that no row looks like zeroed memory, and they are stored in a byte,
    // so rows must not exceed 255. Any extra bytes at the end stay zero.
    std::vector<uint8_t> sample(pitch * rows + extra);
    for (size_t row = 0; row < rows; ++row)
        std::memset(sample.data() + row * pitch, static_cast<int>(row + 1), pitch);
    return sample;
}

std::vector<uint8_t> Copy(const VideoType& type, const std::vector<uint8_t>& sample, sharedmem::FrameLayout* out)
{
    sharedmem::FrameLayout layout;
    EXPECT_EQ(sharedmem::DescribeVideoInput(&type.type, &layout), S_OK);
    EXPECT_EQ(sample.size(), layout.sampleBytes);
    // The frame is filled with 0xEE beforehand so that bytes CopyFrame does not write can be told
    // apart.
    std::vector<uint8_t> frame(layout.frameSize, 0xEE);
    sharedmem::CopyFrame(layout, sample.data(), frame.data());
    *out = layout;
    return frame;
}

TEST(FrameLayout, TopDownRgbIsWrittenBottomUp)
{
    const VideoType type(MEDIASUBTYPE_RGB24, 20, -4, 24, BI_RGB); // 60-byte rows
    sharedmem::FrameLayout layout;
    const auto frame = Copy(type, NumberedRows(60, 4), &layout);
    // Sample rows 1, 2, 3, 4 must arrive as 4, 3, 2, 1: frame row 0 holds number 4 and frame row 3
    // holds number 1.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(frame[row * 60], 4 - row) << "memory row " << row << " holds the picture's row from the bottom";
}

TEST(FrameLayout, BottomUpRgbIsCopiedAsItIs)
{
    const VideoType type(MEDIASUBTYPE_RGB24, 20, 4, 24, BI_RGB);
    sharedmem::FrameLayout layout;
    const auto sample = NumberedRows(60, 4);
    // Comparing whole vectors covers the length as well as each byte. The layout must also say
    // that the sample can be taken in one piece.
    EXPECT_EQ(Copy(type, sample, &layout), sample);
    EXPECT_TRUE(layout.contiguous);
}

TEST(FrameLayout, PaddedRgbRowsLoseTheirPadding)
{
    // Buffer 30 pixels wide (120-byte rows), picture 20 x 3 at the top left of a bottom-up buffer of 5 rows.
    const VideoType type(MEDIASUBTYPE_RGB32, 30, 5, 32, BI_RGB, false, {0, 0, 20, 3});
    sharedmem::FrameLayout layout;
    // In a bottom-up buffer of 5 rows, the top 3 picture rows are the last in memory, numbered 3,
    // 4 and 5, and they keep that order in the frame.
    const auto frame = Copy(type, NumberedRows(120, 5), &layout);
    ASSERT_EQ(frame.size(), 80u * 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(frame[row * 80], 3 + row) << "bottom-up: the picture's top rows are the buffer's last";
        // Byte 79 is the last of an 80-byte frame row. Had the 40 bytes of padding been kept,
        // frame[80] would still belong to row number 3 instead of 4.
        EXPECT_EQ(frame[row * 80 + 79], 3 + row);
    }
}

TEST(FrameLayout, PaddedPlanarPlanesAreCompacted)
{
    // I420 buffer 24 pixels wide, picture 20 x 4: Y rows 24 bytes, chroma rows 12.
    const VideoType type(kI420, 24, 4, 12, 0x30323449, false, {0, 0, 20, 4});
    std::vector<uint8_t> sample(24 * 4 + 2 * 12 * 2);
    // The sample has 96 + 48 = 144 bytes, which fits in a byte's range, so each value equals its
    // own offset and no two are alike.
    std::iota(sample.begin(), sample.end(), 0);
    sharedmem::FrameLayout layout;
    const auto frame = Copy(type, sample, &layout);
    ASSERT_EQ(frame.size(), 32u * 4) << "20 x 12 bits rounds up to 32-byte rows";
    // Y takes 4 rows of 20 bytes, so U starts at 80 and V at 100, each with 2 rows of 10. In the
    // sample the same planes start at 96 and 120, with rows 12 bytes apart.
    EXPECT_EQ(frame[20], sample[24]) << "second Y row follows the first without padding";
    EXPECT_EQ(frame[80], sample[96]) << "U plane right after the Y plane";
    EXPECT_EQ(frame[90], sample[108]) << "second U row";
    EXPECT_EQ(frame[100], sample[120]) << "V plane right after the U plane";
    EXPECT_EQ(frame[110], sample[132]) << "second V row";
    // The picture fills 120 of the 128 bytes. 0xEE is 238, higher than any value in the sample, so
    // finding it here means nothing was written.
    EXPECT_EQ(frame[120], 0xEE) << "bytes beyond the picture are left alone";
}

} // namespace
