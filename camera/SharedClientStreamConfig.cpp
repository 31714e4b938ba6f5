// IAMStreamConfig and IKsPropertySet: what capture applications ask of an
// ordinary camera pin.
#include "camera/SharedClientStream.h"

#include "camera/RgbFormats.h"
#include "camera/VideoFormat.h"
#include "reader/ClientLayouts.h"

#include <climits>
#include <cstring>

namespace tamsel {

namespace {

constexpr REFERENCE_TIME kMinFrameInterval = 166666;   // 1/60 s
constexpr REFERENCE_TIME kMaxFrameInterval = 10000000; // 1 s

// Bit rates beyond what a signed 32-bit field holds are stated as its
// largest value; readers take these fields as signed or unsigned alike.
DWORD SaturatedBitRate(int64_t bits)
{
    if (bits < 0)
        return 0;
    return bits > LONG_MAX ? static_cast<DWORD>(LONG_MAX) : static_cast<DWORD>(bits);
}

// The converted type the pin offers that `type` stands for, told by its
// subtype and bitmap size; nothing for the block's own type and any other.
std::optional<blockreader::FrameFormat> OfferedConversion(const SharedVideoHeader& header, const AM_MEDIA_TYPE& type)
{
    if (!type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return std::nullopt;
    const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    const LONG height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    const std::vector<blockreader::FrameFormat> offered = blockreader::OfferedFormats(header);
    for (size_t i = 1; i < offered.size(); ++i) {
        const blockreader::FrameFormat& format = offered[i];
        if (IsEqualGUID(format.subtype, type.subtype) && format.width == bmi.biWidth && format.height == height)
            return format;
    }
    return std::nullopt;
}

} // namespace

// One capability per offered type while the block publishes a format; one
// without a block, as capture applications have always been told.
int CSharedClientStream::OfferedCount()
{
    SharedVideoHeader header;
    if (!BlockFormat(&header))
        return 1;
    return static_cast<int>(blockreader::OfferedFormats(header).size());
}

HRESULT CSharedClientStream::MediaTypeForIndex(int index, CMediaType* type)
{
    HRESULT hr = BuildMediaType(index, type, false);
    if (FAILED(hr))
        return hr;
    if (hr == VFW_S_NO_MORE_ITEMS)
        return E_INVALIDARG;
    return S_OK;
}

STDMETHODIMP CSharedClientStream::SetFormat(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    int index = -1;
    SharedVideoHeader header;
    const bool blockMode = BlockFormat(&header);
    std::optional<blockreader::FrameFormat> converted;
    if (blockMode && type->majortype == MEDIATYPE_Video && type->subtype == header.subtype) {
        index = 0;
    } else if (blockMode && type->majortype == MEDIATYPE_Video && (converted = OfferedConversion(header, *type))) {
        // A converted type: taken as given, like the block's own, and the
        // one the pin connects with.
        index = 0;
    } else {
        for (int i = 0; i < kRgbFormatCount && index < 0; ++i) {
            if (type->majortype == MEDIATYPE_Video && type->subtype == *kRgbFormats[i].subtype)
                index = i;
        }
    }
    if (index < 0)
        return E_INVALIDARG;
    CMediaType built;
    HRESULT hr = GetMediaType(index, &built);
    if (FAILED(hr))
        return hr;
    CMediaType given(*type);
    hr = SetMediaType(&given);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(&m_streamLock);
    m_chosen = converted;
    return hr;
}

STDMETHODIMP CSharedClientStream::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    CAutoLock filterLock(m_pFilter->pStateLock());
    if (m_mt.majortype == GUID_NULL) {
        CMediaType first;
        HRESULT hr = GetMediaType(0, &first);
        if (FAILED(hr))
            return hr;
        hr = SetFormat(&first);
        if (FAILED(hr))
            return hr;
    }
    *type = CreateMediaType(&m_mt);
    return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CSharedClientStream::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = OfferedCount();
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CSharedClientStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    CMediaType built;
    HRESULT hr = MediaTypeForIndex(index, &built);
    if (FAILED(hr))
        return hr;

    AM_MEDIA_TYPE* copy = CreateMediaType(&built);
    if (!copy)
        return E_OUTOFMEMORY;
    if (copy->pbFormat && copy->cbFormat >= sizeof(VIDEOINFOHEADER)) {
        auto* info = reinterpret_cast<VIDEOINFOHEADER*>(copy->pbFormat);
        if (info->dwBitRate == 0)
            info->dwBitRate = SaturatedBitRate(static_cast<int64_t>(info->bmiHeader.biSizeImage) * 480);
    }
    *type = copy;

    if (caps) {
        auto* c = reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps);
        std::memset(c, 0, sizeof *c);
        const BITMAPINFOHEADER& bmi = reinterpret_cast<const VIDEOINFOHEADER*>(built.Format())->bmiHeader;
        const SIZE size{bmi.biWidth, bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight};
        c->guid = built.formattype;
        c->VideoStandard = 0;
        c->InputSize = c->MinCroppingSize = c->MaxCroppingSize = size;
        c->MinOutputSize = c->MaxOutputSize = size;
        c->CropGranularityX = c->CropGranularityY = 1;
        c->CropAlignX = c->CropAlignY = 1;
        c->OutputGranularityX = c->OutputGranularityY = 1;
        c->MinFrameInterval = kMinFrameInterval;
        c->MaxFrameInterval = kMaxFrameInterval;
        // 64-bit products, saturated: large frames (1920x1080 at 32 bits and
        // 60 frames a second already) exceed what the 32-bit fields hold.
        // Index 0 stands for the block's own type too; its figures are
        // RGB32's. The others state their own depth.
        const int depth = index == 0 ? kRgbFormats[0].bitCount : bmi.biBitCount;
        const int64_t bits = static_cast<int64_t>(size.cx) * size.cy * depth;
        c->MinBitsPerSecond = static_cast<LONG>(SaturatedBitRate(bits));
        c->MaxBitsPerSecond = static_cast<LONG>(SaturatedBitRate(bits * 60));
    }
    return S_OK;
}

STDMETHODIMP CSharedClientStream::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CSharedClientStream::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength,
                                      DWORD* returned)
{
    return KitGetPinCategory(set, id, PIN_CATEGORY_CAPTURE, data, dataLength, returned);
}

STDMETHODIMP CSharedClientStream::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return KitQueryPinCategorySupport(set, id, support);
}

} // namespace tamsel
