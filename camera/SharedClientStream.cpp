// Pin construction, media type negotiation and the per-sample work.
#include "camera/SharedClientStream.h"

#include "camera/ChannelTable.h"
#include "camera/ClockMilliseconds.h"
#include "camera/SharedMem.h"
#include "camera/VideoFormat.h"

#include <cstring>
#include <new>

namespace tamsel {

namespace {

// The RGB list offered while the block publishes no format, in order.
struct RgbFormat
{
    const GUID *subtype;
    WORD bitCount;
    DWORD compression;
    DWORD masks[3];
    BYTE red, green, blue; // the disc colour, palette entry 10
};

const RgbFormat kRgbFormats[] = {
    {&MEDIASUBTYPE_RGB32, 32, BI_RGB, {0, 0, 0}, 255, 255, 0},
    {&MEDIASUBTYPE_RGB24, 24, BI_RGB, {0, 0, 0}, 0, 255, 0},
    {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 0, 0, 255},
    {&MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}, 0, 0, 255},
    {&MEDIASUBTYPE_RGB8, 8, BI_RGB, {0, 0, 0}, 255, 0, 0},
};
constexpr int kRgbFormatCount = 5;

constexpr BYTE kPaletteDiscIndex = 10;
// Below this distance to the due time the stream sleeps; above it, it is behind.
constexpr uint32_t kBehindSchedule = 0x08000000;

} // namespace

CSharedClientStream::CSharedClientStream(HRESULT *result, CSharedMem *filter, LPCWSTR pinName)
    : CSourceStream(nullptr, result, filter, pinName)
{
    CAutoLock lock(&streamLock_);
    try {
        blockName_ = ThisChannel().defaultBlockName;
    } catch (const std::bad_alloc &) {
        // The filter's creation fails with this result; no exception leaves it.
        if (result)
            *result = E_OUTOFMEMORY;
        return;
    }
    std::memset(&header_, 0, sizeof header_);
    ReadBlockFormat();
    fallbackPicture_.reset(new (std::nothrow) CFallbackPicture(width_.load(), height_.load()));
    if (!fallbackPicture_ && result)
        *result = E_OUTOFMEMORY;
}

CSharedClientStream::~CSharedClientStream()
{
    CAutoLock lock(&streamLock_);
    view_.reset();
    mapping_.reset();
    fallbackPicture_.reset();
}

STDMETHODIMP CSharedClientStream::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig *>(this), ppv);
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet *>(this), ppv);
    if (riid == IID_IPin || riid == IID_IQualityControl || riid == IID_IUnknown)
        return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

void CSharedClientStream::RefreshPalette(BYTE red, BYTE green, BYTE blue)
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return;
    PALETTEENTRY entries[256];
    const UINT read = GetSystemPaletteEntries(screen, 0, 256, entries);
    ReleaseDC(nullptr, screen);
    if (read == 0)
        return;
    std::memcpy(palette_, entries, sizeof(PALETTEENTRY) * (read < 256 ? read : 256));
    palette_[kPaletteDiscIndex] = {red, green, blue, 0};
}

HRESULT CSharedClientStream::GetMediaType(int position, CMediaType *type)
{
    if (!type)
        return E_POINTER;
    CAutoLock filterLock(m_pFilter->pStateLock());
    if (position < 0)
        return E_INVALIDARG;
    auto *info = reinterpret_cast<VIDEOINFO *>(type->AllocFormatBuffer(kVideoInfoSize));
    if (!info)
        return E_OUTOFMEMORY;
    std::memset(info, 0, kVideoInfoSize);

    if (position == 0)
        ReadBlockFormat();

    BITMAPINFOHEADER &bmi = info->bmiHeader;
    GUID subtype;
    SharedVideoHeader header;
    if (BlockFormat(&header)) {
        if (position >= 1)
            return VFW_S_NO_MORE_ITEMS;
        bmi.biWidth = header.width;
        bmi.biHeight = header.height;
        bmi.biBitCount = header.bitCount;
        bmi.biCompression = StatedCompression(header.subtype, header.compression);
        subtype = header.subtype;
    } else {
        if (position >= kRgbFormatCount)
            return VFW_S_NO_MORE_ITEMS;
        const RgbFormat &format = kRgbFormats[position];
        RefreshPalette(format.red, format.green, format.blue);
        BYTE *colourTable = PaletteOf(info, format.compression);
        for (int i = 0; i < 256; ++i) {
            colourTable[i * 4 + 0] = palette_[i].peBlue;
            colourTable[i * 4 + 1] = palette_[i].peGreen;
            colourTable[i * 4 + 2] = palette_[i].peRed;
            colourTable[i * 4 + 3] = 0;
        }
        if (format.compression == BI_BITFIELDS)
            std::memcpy(info->dwBitMasks, format.masks, sizeof format.masks);
        if (format.bitCount == 8)
            bmi.biClrUsed = 256;
        bmi.biWidth = Width();
        bmi.biHeight = Height();
        bmi.biBitCount = format.bitCount;
        bmi.biCompression = format.compression;
        subtype = *format.subtype;
    }
    bmi.biSize = sizeof(BITMAPINFOHEADER);
    bmi.biPlanes = 1;
    bmi.biSizeImage = static_cast<DWORD>(ImageBytes(bmi));
    bmi.biClrImportant = 0;
    // Muxers and clients take the frame rate from the type: it states the
    // rate the pin delivers at.
    info->AvgTimePerFrame = DeliveryInterval();

    type->SetType(&MEDIATYPE_Video);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetTemporalCompression(FALSE);
    type->SetSampleSize(bmi.biSizeImage);
    type->SetSubtype(&subtype);
    return S_OK;
}

HRESULT CSharedClientStream::CheckMediaType(const CMediaType *type)
{
    if (!type)
        return E_POINTER;
    if (*type->Type() != MEDIATYPE_Video || !type->IsFixedSize())
        return E_INVALIDARG;
    const GUID subtype = *type->Subtype();
    SharedVideoHeader header;
    const bool blockMode = BlockFormat(&header);
    if (blockMode) {
        if (subtype != header.subtype)
            return E_INVALIDARG;
    } else if (subtype != MEDIASUBTYPE_RGB8 && subtype != MEDIASUBTYPE_RGB565 && subtype != MEDIASUBTYPE_RGB555 &&
               subtype != MEDIASUBTYPE_RGB24 && subtype != MEDIASUBTYPE_RGB32) {
        return E_INVALIDARG;
    }
    // Read as a VIDEOINFOHEADER whatever the format type says.
    if (!type->Format() || type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(type->Format());
    const BITMAPINFOHEADER &bmi = info->bmiHeader;
    // The block's frames are laid out for the compression the pin states.
    if (blockMode && bmi.biCompression != StatedCompression(header.subtype, header.compression))
        return E_INVALIDARG;
    // 0 leaves the rate to the pin; any other rate is one it cannot deliver.
    if (info->AvgTimePerFrame != 0 && info->AvgTimePerFrame != DeliveryInterval())
        return E_INVALIDARG;
    const int64_t width = bmi.biWidth;
    const int64_t height = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    if (width < kMinimumSize || height < kMinimumSize)
        return E_INVALIDARG;
    // Another size is refused, so that the downstream filter takes the advertised one.
    if (width != Width() || height != Height())
        return E_INVALIDARG;
    // Samples carry 32-bit sizes; a larger frame cannot be delivered.
    if (ImageBytes(bmi) > MAXDWORD)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CSharedClientStream::SetMediaType(const CMediaType *type)
{
    CAutoLock filterLock(m_pFilter->pStateLock());
    HRESULT hr = CSourceStream::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    // A format block too short to hold the bitmap header cannot be drawn into.
    if (!m_mt.Format() || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    // The connection states the rate the pin delivers at, whatever was given.
    reinterpret_cast<VIDEOINFOHEADER *>(m_mt.Format())->AvgTimePerFrame = DeliveryInterval();
    const BITMAPINFOHEADER &bmi = reinterpret_cast<const VIDEOINFOHEADER *>(m_mt.Format())->bmiHeader;

    {
        CAutoLock lock(&streamLock_);
        switch (bmi.biBitCount) {
        case 8:
            std::memcpy(fallbackColour_, "\x0A\x00\x00\x00", 4);
            fallbackPixelSize_ = 1;
            break;
        case 16:
            std::memcpy(fallbackColour_, "\xF8\x00\x00\x00", 4);
            fallbackPixelSize_ = 2;
            break;
        case 24:
            std::memcpy(fallbackColour_, "\x00\xFF\x00\x00", 4);
            fallbackPixelSize_ = 3;
            break;
        case 32:
            std::memcpy(fallbackColour_, "\x00\xFF\xFF\x00", 4);
            fallbackPixelSize_ = 4;
            break;
        default:
            // No colour is defined for other depths: the samples stay zero-filled.
            std::memset(fallbackColour_, 0, 4);
            fallbackPixelSize_ = 0;
            break;
        }
    }
    switch (bmi.biBitCount) {
    case 8: RefreshPalette(255, 0, 0); break;
    case 16: RefreshPalette(0, 0, 255); break;
    case 24: RefreshPalette(0, 255, 0); break;
    case 32: RefreshPalette(255, 255, 0); break;
    default: break;
    }

    const int64_t height = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    if (auto *picture = new (std::nothrow) CFallbackPicture(bmi.biWidth, static_cast<int>(height))) {
        CAutoLock lock(&streamLock_);
        fallbackPicture_.reset(picture);
    }
    return S_OK;
}

HRESULT CSharedClientStream::DecideBufferSize(IMemAllocator *allocator, ALLOCATOR_PROPERTIES *request)
{
    if (!allocator || !request)
        return E_POINTER;
    CAutoLock filterLock(m_pFilter->pStateLock());
    if (!m_mt.Format() || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    const auto *info = reinterpret_cast<const VIDEOINFOHEADER *>(m_mt.Format());
    // A few buffers, as capture pins have: a filter that holds a sample (a
    // tee passing it on, a muxer queueing it) must not stop the stream. Each
    // is filled just before delivery, so they add no latency.
    if (request->cBuffers < kBufferCount)
        request->cBuffers = kBufferCount;
    // A type given through SetFormat may leave biSizeImage 0, as uncompressed
    // bitmaps may: the frame's size then follows from the bitmap header.
    const DWORD frameBytes = info->bmiHeader.biSizeImage ? info->bmiHeader.biSizeImage
                                                          : static_cast<DWORD>(ImageBytes(info->bmiHeader));
    request->cbBuffer = static_cast<long>(frameBytes);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

void CSharedClientStream::FillSampleData(BYTE *buffer, DWORD bufferSize)
{
    {
        CAutoLock lock(&streamLock_);
        // The header copy is frozen while streaming; a view shorter than the
        // stated frame is never read past its end, and a writer that has since
        // published another format gets no copy: its frame would be laid out
        // for a type this connection does not have.
        if (view_ && bufferSize == header_.frameSize &&
            sharedvideo::kFrameOffset + static_cast<uint64_t>(header_.frameSize) <= view_.length() &&
            LiveFormatUnchanged()) {
            std::memcpy(buffer, view_.data() + sharedvideo::kFrameOffset, header_.frameSize);
            return;
        }
    }
    std::memset(buffer, 0, bufferSize);
    CAutoLock lock(&streamLock_);
    if (fallbackPicture_) {
        fallbackPicture_->MoveTo(sampleTime_ - repeatTime_);
        fallbackPicture_->Draw(buffer, bufferSize, fallbackColour_, fallbackPixelSize_);
    }
}

bool CSharedClientStream::LiveFormatUnchanged() const
{
    SharedVideoHeader live;
    std::memcpy(&live, view_.data(), sizeof live);
    return IsEqualGUID(live.subtype, header_.subtype) && live.frameSize == header_.frameSize &&
           live.width == header_.width && live.height == header_.height &&
           live.bitCount == header_.bitCount && live.compression == header_.compression;
}

HRESULT CSharedClientStream::FillBuffer(IMediaSample *sample)
{
    if (!sample)
        return E_POINTER;
    BYTE *buffer = nullptr;
    if (SUCCEEDED(sample->GetPointer(&buffer)) && buffer) {
        const long size = sample->GetSize();
        FillSampleData(buffer, size > 0 ? static_cast<DWORD>(size) : 0);
    }

    uint32_t wait = 0;
    {
        CAutoLock lock(&streamLock_);
        REFERENCE_TIME start = sampleTime_;
        sampleTime_ += static_cast<int64_t>(repeatTime_) * 10000;
        REFERENCE_TIME stop = sampleTime_;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        nextDue_ += static_cast<uint32_t>(repeatTime_);
        const uint32_t ahead = nextDue_ - ClockMilliseconds();
        if (ahead < kBehindSchedule)
            wait = ahead < static_cast<uint32_t>(repeatTime_) ? ahead : static_cast<uint32_t>(repeatTime_);
    }
    // Behind schedule: late samples follow each other without sleeping.
    if (wait)
        Sleep(wait);
    return S_OK;
}

HRESULT CSharedClientStream::OnThreadCreate()
{
    CAutoLock lock(&streamLock_);
    sampleTime_ = 0;
    repeatTime_ = defaultRepeatTime_;
    nextDue_ = ClockMilliseconds();
    return S_OK;
}

STDMETHODIMP CSharedClientStream::Notify(IBaseFilter *sender, Quality q)
{
    CAutoLock lock(&streamLock_);
    if (q.Proportion <= 0) {
        repeatTime_ = 1000;
    } else {
        int64_t repeat = static_cast<int64_t>(repeatTime_) * 1000 / q.Proportion;
        if (repeat > 1000)
            repeat = 1000;
        if (repeat < 10)
            repeat = 10;
        repeatTime_ = static_cast<int32_t>(repeat);
    }
    if (q.Late > 0)
        sampleTime_ += q.Late;
    return S_OK;
}

int CSharedClientStream::RepeatTime()
{
    CAutoLock lock(&streamLock_);
    return repeatTime_;
}

int64_t CSharedClientStream::SampleTime()
{
    CAutoLock lock(&streamLock_);
    return sampleTime_;
}

} // namespace tamsel
