/*
 * Keeps one fixed table of stream formats and turns its entries into media types, capability
 * records and frame sizes. A format is known by its table index: an argument or a proposed media
 * type resolves to an index, and CapabilityAt gives the entry that the builders take. Matching
 * compares header fields that FillBitmap writes, so a type built here at a permitted interval
 * matches its own entry again. The table is constant, so no call order is needed.
 */
#include "patterncam/PatternFormats.h"

#include <amvideo.h>
#include <dvdmedia.h>
#include <uuids.h>

#include <cstdlib>
#include <cwchar>

#include "shared/SharedVideoHeader.h"

namespace patterncam {
namespace {

constexpr uint32_t kFourccYuy2 = 0x32595559;
constexpr uint32_t kFourccNv12 = 0x3231564E;

// The position is the number CapabilityFromArgument accepts and MatchCapability returns, so
// reordering or inserting entries changes what existing numeric arguments select.
const Capability kCapabilities[] = {
    {L"RGB24-640x480", &MEDIASUBTYPE_RGB24, &FORMAT_VideoInfo, 640, 480, 24, BI_RGB, PixelLayout::Rgb24},
    {L"RGB32-640x480", &MEDIASUBTYPE_RGB32, &FORMAT_VideoInfo, 640, 480, 32, BI_RGB, PixelLayout::Rgb32},
    {L"YUY2-1280x720", &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo, 1280, 720, 16, kFourccYuy2, PixelLayout::Yuy2},
    {L"YUY2-1920x1080", &MEDIASUBTYPE_YUY2, &FORMAT_VideoInfo2, 1920, 1080, 16, kFourccYuy2, PixelLayout::Yuy2},
    {L"NV12-1920x1080", &MEDIASUBTYPE_NV12, &FORMAT_VideoInfo, 1920, 1080, 12, kFourccNv12, PixelLayout::Nv12},
    {L"RGB24-320x240-topdown", &MEDIASUBTYPE_RGB24, &FORMAT_VideoInfo, 320, -240, 24, BI_RGB, PixelLayout::Rgb24},
};

// Euclid's algorithm: 1920 and 1080 go through (1080, 840), (840, 240) and (240, 120) to 120.
int Gcd(int a, int b)
{
    return b == 0 ? a : Gcd(b, a % b);
}

void FillBitmap(const Capability& capability, BITMAPINFOHEADER* bitmap)
{
    bitmap->biSize = sizeof(BITMAPINFOHEADER);
    bitmap->biWidth = capability.width;
    // The sign is kept, since a negative height is what marks top-down rows.
    bitmap->biHeight = capability.height;
    bitmap->biPlanes = 1;
    bitmap->biBitCount = capability.bitCount;
    bitmap->biCompression = capability.compression;
    bitmap->biSizeImage = FrameBytes(capability);
}

bool ValidInterval(REFERENCE_TIME interval)
{
    return interval >= kMinFrameInterval && interval <= kMaxFrameInterval;
}

} // namespace

int CapabilityCount()
{
    return static_cast<int>(sizeof kCapabilities / sizeof kCapabilities[0]);
}

const Capability& CapabilityAt(int index)
{
    return kCapabilities[index];
}

int CapabilityFromArgument(const wchar_t* argument)
{
    // wcstol would leave an empty string at its terminator with value 0, which would pass the
    // checks below and select entry 0.
    if (!argument || !*argument)
        return -1;
    for (int i = 0; i < CapabilityCount(); ++i)
        if (_wcsicmp(argument, kCapabilities[i].name) == 0)
            return i;
    wchar_t* end = nullptr;
    const long index = std::wcstol(argument, &end, 10);
    // Trailing characters, as in "2x", are refused. A number too large for long comes back as
    // LONG_MAX and fails the range check.
    if (*end != L'\0' || index < 0 || index >= CapabilityCount())
        return -1;
    return static_cast<int>(index);
}

uint32_t FrameBytes(const Capability& capability)
{
    const uint32_t rows = static_cast<uint32_t>(std::abs(capability.height));
    // Full-size luma plus half as many chroma bytes, with no row padding: 1920 * 1080 * 3 / 2 =
    // 3110400.
    if (capability.layout == PixelLayout::Nv12)
        return static_cast<uint32_t>(capability.width) * rows * 3 / 2;
    const uint32_t stride =
        sharedvideo::RowStride<uint32_t>(static_cast<uint32_t>(capability.width), capability.bitCount);
    return stride * rows;
}

// The interval is a divisor here and is not checked, so callers must pass a non-zero one. After
// E_OUTOFMEMORY the type is only partly filled.
HRESULT BuildMediaType(const Capability& capability, REFERENCE_TIME frameInterval, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    const uint32_t bytes = FrameBytes(capability);
    // The product needs 64 bits: 4147200 bytes of 1920x1080 YUY2 at the default interval give
    // 829440000 bits per second, but pass through about 3.3e14 before the division.
    const DWORD bitRate = static_cast<DWORD>(static_cast<uint64_t>(bytes) * 8 * 10000000 / frameInterval);
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(capability.subtype);
    type->SetFormatType(capability.formatType);
    type->SetTemporalCompression(FALSE);
    type->SetSampleSize(bytes);
    if (IsEqualGUID(*capability.formatType, FORMAT_VideoInfo2)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER2*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
        if (!info)
            return E_OUTOFMEMORY;
        *info = VIDEOINFOHEADER2{};
        info->dwBitRate = bitRate;
        info->AvgTimePerFrame = frameInterval;
        const int rows = std::abs(capability.height);
        // 1920 and 1080 share 120, giving a 16:9 picture aspect ratio.
        const int divisor = Gcd(capability.width, rows);
        info->dwPictAspectRatioX = static_cast<DWORD>(capability.width / divisor);
        info->dwPictAspectRatioY = static_cast<DWORD>(rows / divisor);
        FillBitmap(capability, &info->bmiHeader);
    } else {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!info)
            return E_OUTOFMEMORY;
        *info = VIDEOINFOHEADER{};
        info->dwBitRate = bitRate;
        info->AvgTimePerFrame = frameInterval;
        FillBitmap(capability, &info->bmiHeader);
    }
    return S_OK;
}

void BuildStreamCaps(const Capability& capability, VIDEO_STREAM_CONFIG_CAPS* caps)
{
    *caps = VIDEO_STREAM_CONFIG_CAPS{};
    // Input, cropping and output sizes all equal this one, so an entry offers no scaling or
    // cropping; only the frame interval varies.
    const SIZE size = {capability.width, std::abs(capability.height)};
    const uint64_t bits = static_cast<uint64_t>(FrameBytes(capability)) * 8;
    caps->guid = *capability.formatType;
    caps->VideoStandard = 0;
    caps->InputSize = size;
    caps->MinCroppingSize = size;
    caps->MaxCroppingSize = size;
    caps->CropGranularityX = 1;
    caps->CropGranularityY = 1;
    caps->CropAlignX = 1;
    caps->CropAlignY = 1;
    caps->MinOutputSize = size;
    caps->MaxOutputSize = size;
    caps->OutputGranularityX = 0;
    caps->OutputGranularityY = 0;
    caps->MinFrameInterval = kMinFrameInterval;
    caps->MaxFrameInterval = kMaxFrameInterval;
    // The longest interval gives the lowest rate, hence the crossed limits. The largest entry,
    // 1920x1080 YUY2, peaks near 1.99 billion, which still fits a LONG.
    caps->MinBitsPerSecond = static_cast<LONG>(bits * 10000000 / kMaxFrameInterval);
    caps->MaxBitsPerSecond = static_cast<LONG>(bits * 10000000 / kMinFrameInterval);
}

int MatchCapability(const AM_MEDIA_TYPE& type, REFERENCE_TIME* frameInterval)
{
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Video) || !type.pbFormat)
        return -1;
    const BITMAPINFOHEADER* bitmap = nullptr;
    REFERENCE_TIME interval = 0;
    // The block's length is checked before the cast, so a truncated header is never read; a longer
    // block is accepted.
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
        bitmap = &info->bmiHeader;
        interval = info->AvgTimePerFrame;
    } else if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2) && type.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat);
        bitmap = &info->bmiHeader;
        interval = info->AvgTimePerFrame;
    } else {
        return -1;
    }
    // Zero means no rate was given, so it must be replaced before the range check, which would
    // refuse it.
    if (interval == 0)
        interval = kDefaultFrameInterval;
    if (!ValidInterval(interval))
        return -1;
    for (int i = 0; i < CapabilityCount(); ++i) {
        const Capability& capability = kCapabilities[i];
        // Heights compare with their sign, so 320x240 does not match the top-down entry. The
        // format type counts too: 1920x1080 YUY2 matches only with FORMAT_VideoInfo2.
        if (IsEqualGUID(type.subtype, *capability.subtype) && IsEqualGUID(type.formattype, *capability.formatType) &&
            bitmap->biWidth == capability.width && bitmap->biHeight == capability.height &&
            bitmap->biBitCount == capability.bitCount && bitmap->biCompression == capability.compression) {
            // Written only on a match, so a refused type leaves the caller's value alone.
            if (frameInterval)
                *frameInterval = interval;
            return i;
        }
    }
    return -1;
}

} // namespace patterncam
