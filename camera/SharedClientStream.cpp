// Pin construction, media type negotiation and the per-sample work.
#include "camera/SharedClientStream.h"

#include "camera/ChannelTable.h"
#include "camera/ClockMilliseconds.h"
#include "camera/RgbFormats.h"
#include "camera/SharedMem.h"
#include "camera/VideoFormat.h"

#include <cstring>
#include <new>

namespace tamsel {

namespace {

constexpr BYTE kPaletteDiscIndex = 10;
// Below this distance to the due time the stream sleeps; above it, it is behind.
constexpr uint32_t kBehindSchedule = 0x08000000;

} // namespace

CSharedClientStream::CSharedClientStream(HRESULT* result, CSharedMem* filter, LPCWSTR pinName)
    : CSourceStream(nullptr, result, filter, pinName)
{
    CAutoLock lock(&m_streamLock);
    try {
        m_blockName = ThisChannel().defaultBlockName;
    } catch (const std::bad_alloc&) {
        // The filter's creation fails with this result; no exception leaves it.
        if (result)
            *result = E_OUTOFMEMORY;
        return;
    }
    std::memset(&m_header, 0, sizeof m_header);
    ReadBlockFormat();
    m_fallbackPicture.reset(new (std::nothrow) CFallbackPicture(m_width.load(), m_height.load()));
    if (!m_fallbackPicture && result)
        *result = E_OUTOFMEMORY;
}

CSharedClientStream::~CSharedClientStream()
{
    CAutoLock lock(&m_streamLock);
    m_view.reset();
    m_mapping.reset();
    m_fallbackPicture.reset();
}

STDMETHODIMP CSharedClientStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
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
    std::memcpy(m_palette, entries, sizeof(PALETTEENTRY) * (read < 256 ? read : 256));
    m_palette[kPaletteDiscIndex] = {red, green, blue, 0};
}

HRESULT CSharedClientStream::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    CAutoLock filterLock(m_pFilter->pStateLock());
    if (position < 0)
        return E_INVALIDARG;
    auto* info = reinterpret_cast<VIDEOINFO*>(type->AllocFormatBuffer(kVideoInfoSize));
    if (!info)
        return E_OUTOFMEMORY;
    std::memset(info, 0, kVideoInfoSize);

    if (position == 0)
        ReadBlockFormat();

    BITMAPINFOHEADER& bmi = info->bmiHeader;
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
        const RgbFormat& format = kRgbFormats[position];
        RefreshPalette(format.red, format.green, format.blue);
        BYTE* colourTable = PaletteOf(info, format.compression);
        for (int i = 0; i < 256; ++i) {
            colourTable[i * 4 + 0] = m_palette[i].peBlue;
            colourTable[i * 4 + 1] = m_palette[i].peGreen;
            colourTable[i * 4 + 2] = m_palette[i].peRed;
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

HRESULT CSharedClientStream::CheckMediaType(const CMediaType* type)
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
    } else if (!RgbFormatOfSubtype(subtype)) {
        return E_INVALIDARG;
    }
    // Read as a VIDEOINFOHEADER whatever the format type says.
    if (!type->Format() || type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    const BITMAPINFOHEADER& bmi = info->bmiHeader;
    // The block's frames are laid out for the compression the pin states.
    if (blockMode && bmi.biCompression != StatedCompression(header.subtype, header.compression))
        return E_INVALIDARG;
    // 0 leaves the rate to the pin; it delivers the rate it offers (the
    // writer's, when the block states it) and the default 25 frames a second,
    // which clients have always been able to ask for; no other.
    const REFERENCE_TIME rate = info->AvgTimePerFrame;
    if (rate != 0 && rate != DeliveryInterval() && rate != DefaultInterval())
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

HRESULT CSharedClientStream::SetMediaType(const CMediaType* type)
{
    CAutoLock filterLock(m_pFilter->pStateLock());
    HRESULT hr = CSourceStream::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    // A format block too short to hold the bitmap header cannot be drawn into.
    if (!m_mt.Format() || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    // The connection states the rate the pin delivers at. A type that leaves
    // the rate open or takes the offered one follows the writer's frame
    // record, when the block has one; any other rate is the default's.
    auto* connected = reinterpret_cast<VIDEOINFOHEADER*>(m_mt.Format());
    const REFERENCE_TIME offered = DeliveryInterval();
    const bool followWriter =
        HasRecordedInterval() && (connected->AvgTimePerFrame == 0 || connected->AvgTimePerFrame == offered);
    connected->AvgTimePerFrame = followWriter ? offered : DefaultInterval();
    const BITMAPINFOHEADER& bmi = connected->bmiHeader;

    {
        CAutoLock lock(&m_streamLock);
        m_followWriter = followWriter;
        m_followInterval = offered;
        if (const RgbFormat* rgb = RgbFormatOfBitCount(bmi.biBitCount)) {
            std::memcpy(m_fallbackColour, rgb->fallbackPixel, 4);
            m_fallbackPixelSize = rgb->bitCount / 8;
        } else {
            // No colour is defined for other depths: the samples stay zero-filled.
            std::memset(m_fallbackColour, 0, 4);
            m_fallbackPixelSize = 0;
        }
    }
    if (const RgbFormat* rgb = RgbFormatOfBitCount(bmi.biBitCount))
        RefreshPalette(rgb->red, rgb->green, rgb->blue);

    const int64_t height = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    if (auto* picture = new (std::nothrow) CFallbackPicture(bmi.biWidth, static_cast<int>(height))) {
        CAutoLock lock(&m_streamLock);
        m_fallbackPicture.reset(picture);
    }
    return S_OK;
}

HRESULT CSharedClientStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    CAutoLock filterLock(m_pFilter->pStateLock());
    if (!m_mt.Format() || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_UNEXPECTED;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
    // A few buffers, as capture pins have: a filter that holds a sample (a
    // tee passing it on, a muxer queueing it) must not stop the stream. Each
    // is filled just before delivery, so they add no latency.
    if (request->cBuffers < kBufferCount)
        request->cBuffers = kBufferCount;
    // A type given through SetFormat may leave biSizeImage 0, as uncompressed
    // bitmaps may: the frame's size then follows from the bitmap header.
    const DWORD frameBytes =
        info->bmiHeader.biSizeImage ? info->bmiHeader.biSizeImage : static_cast<DWORD>(ImageBytes(info->bmiHeader));
    request->cbBuffer = static_cast<long>(frameBytes);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    if (actual.cbBuffer < request->cbBuffer)
        return E_FAIL;
    return S_OK;
}

void CSharedClientStream::FillSampleData(BYTE* buffer, DWORD bufferSize)
{
    {
        CAutoLock lock(&m_streamLock);
        if (CopyFrame(buffer, bufferSize) == FrameCopy::Copied)
            return;
    }
    DrawFallback(buffer, bufferSize);
}

void CSharedClientStream::DrawFallback(BYTE* buffer, DWORD bufferSize)
{
    std::memset(buffer, 0, bufferSize);
    CAutoLock lock(&m_streamLock);
    if (m_fallbackPicture) {
        m_fallbackPicture->MoveTo(m_sampleTime - m_repeatTime);
        m_fallbackPicture->Draw(buffer, bufferSize, m_fallbackColour, m_fallbackPixelSize);
    }
}

bool CSharedClientStream::LiveFormatUnchanged() const
{
    SharedVideoHeader live;
    std::memcpy(&live, m_view.data(), sizeof live);
    return IsEqualGUID(live.subtype, m_header.subtype) && live.frameSize == m_header.frameSize &&
           live.width == m_header.width && live.height == m_header.height && live.bitCount == m_header.bitCount &&
           live.compression == m_header.compression;
}

HRESULT CSharedClientStream::FillBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)))
        buffer = nullptr;
    const long size = buffer ? sample->GetSize() : 0;
    if (FillFromWriter(sample, buffer, size > 0 ? static_cast<DWORD>(size) : 0))
        return S_OK;
    if (buffer)
        FillSampleData(buffer, size > 0 ? static_cast<DWORD>(size) : 0);

    uint32_t wait = 0;
    {
        CAutoLock lock(&m_streamLock);
        REFERENCE_TIME start = m_sampleTime;
        m_sampleTime += static_cast<int64_t>(m_repeatTime) * 10000;
        REFERENCE_TIME stop = m_sampleTime;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        m_nextDue += static_cast<uint32_t>(m_repeatTime);
        const uint32_t ahead = m_nextDue - ClockMilliseconds();
        if (ahead < kBehindSchedule)
            wait = ahead < static_cast<uint32_t>(m_repeatTime) ? ahead : static_cast<uint32_t>(m_repeatTime);
    }
    // Behind schedule: late samples follow each other without sleeping.
    if (wait)
        Sleep(wait);
    return S_OK;
}

HRESULT CSharedClientStream::OnThreadCreate()
{
    CAutoLock lock(&m_streamLock);
    m_sampleTime = 0;
    m_repeatTime = m_defaultRepeatTime;
    m_nextDue = ClockMilliseconds();
    m_delivered = false;
    m_stuck = false;
    return S_OK;
}

STDMETHODIMP CSharedClientStream::Notify(IBaseFilter* sender, Quality q)
{
    CAutoLock lock(&m_streamLock);
    if (q.Proportion <= 0) {
        m_repeatTime = 1000;
    } else {
        int64_t repeat = static_cast<int64_t>(m_repeatTime) * 1000 / q.Proportion;
        if (repeat > 1000)
            repeat = 1000;
        if (repeat < 10)
            repeat = 10;
        m_repeatTime = static_cast<int32_t>(repeat);
    }
    if (q.Late > 0)
        m_sampleTime += q.Late;
    return S_OK;
}

int CSharedClientStream::RepeatTime()
{
    CAutoLock lock(&m_streamLock);
    return m_repeatTime;
}

int64_t CSharedClientStream::SampleTime()
{
    CAutoLock lock(&m_streamLock);
    return m_sampleTime;
}

} // namespace tamsel
