// Pin construction, media type negotiation and the per-sample work.
#include "camera/SharedClientStream.h"

#include "camera/ChannelTable.h"
#include "camera/RgbFormats.h"
#include "camera/SharedMem.h"
#include "camera/VideoFormat.h"
#include "reader/ClientLayouts.h"
#include "reader/FallbackColours.h"
#include "reader/Pacer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace tamsel {

CSharedClientStream::CSharedClientStream(HRESULT* result, CSharedMem* filter, LPCWSTR pinName)
    : CSourceStream(nullptr, result, filter, pinName)
{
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
    }
    ReadBlockFormat();
}

CSharedClientStream::~CSharedClientStream()
{
    m_reader.Close();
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
    blockreader::ScreenPaletteWithDisc(red, green, blue, m_palette);
}

// The offered type a proposal stands for: same subtype, compression and
// size (either orientation, as a bitmap header may state it).
std::optional<blockreader::FrameFormat>
CSharedClientStream::OfferedFormatOf(const SharedVideoHeader& header, const GUID& subtype, const BITMAPINFOHEADER& bmi)
{
    const int64_t height = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    for (const blockreader::FrameFormat& format : blockreader::OfferedFormats(header)) {
        if (IsEqualGUID(format.subtype, subtype) && format.compression == bmi.biCompression &&
            format.width == bmi.biWidth && format.height == height)
            return format;
    }
    return std::nullopt;
}

HRESULT CSharedClientStream::GetMediaType(int position, CMediaType* type)
{
    return BuildMediaType(position, type, true);
}

// The offered list in order; a converted type chosen with SetFormat first
// when `chosenFirst`, so that the connection that follows takes it (clients
// such as ffmpeg choose a capability, then let the graph connect the pin).
HRESULT CSharedClientStream::BuildMediaType(int position, CMediaType* type, bool chosenFirst)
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
        // The block's own type first, then the types the reader converts to.
        std::vector<blockreader::FrameFormat> offered = blockreader::OfferedFormats(header);
        if (chosenFirst)
            PutChosenFirst(offered);
        if (static_cast<size_t>(position) >= offered.size())
            return VFW_S_NO_MORE_ITEMS;
        const blockreader::FrameFormat& format = offered[position];
        bmi.biWidth = format.width;
        bmi.biHeight = format.height;
        bmi.biBitCount = format.bitCount;
        bmi.biCompression = format.compression;
        subtype = format.subtype;
    } else {
        if (position >= kRgbFormatCount)
            return VFW_S_NO_MORE_ITEMS;
        const RgbFormat& format = kRgbFormats[position];
        if (const blockreader::FallbackColour* disc = blockreader::FallbackColourOf(format.bitCount))
            RefreshPalette(disc->red, disc->green, disc->blue);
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

void CSharedClientStream::PutChosenFirst(std::vector<blockreader::FrameFormat>& offered)
{
    CAutoLock lock(&m_streamLock);
    if (!m_chosen)
        return;
    const auto chosen = std::find(offered.begin(), offered.end(), *m_chosen);
    if (chosen != offered.end())
        std::rotate(offered.begin(), chosen, chosen + 1);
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
    if (!blockMode && !RgbFormatOfSubtype(subtype))
        return E_INVALIDARG;
    // Read as a VIDEOINFOHEADER whatever the format type says.
    if (!type->Format() || type->FormatLength() < sizeof(VIDEOINFOHEADER))
        return E_INVALIDARG;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    const BITMAPINFOHEADER& bmi = info->bmiHeader;
    // The frames are laid out for the subtype, compression and size the pin
    // offers; any other is refused, so that the downstream filter takes an
    // offered one.
    if (blockMode && !OfferedFormatOf(header, subtype, bmi))
        return E_INVALIDARG;
    // 0 leaves the rate to the pin; it delivers the rate it offers (the
    // writer's, when the block states it) and the default 25 frames a second,
    // which clients have always been able to ask for; no other.
    const REFERENCE_TIME rate = info->AvgTimePerFrame;
    if (rate != 0 && !blockreader::MatchesOfferedInterval(rate, DeliveryInterval()) && rate != DefaultInterval())
        return E_INVALIDARG;
    const int64_t width = bmi.biWidth;
    const int64_t height = bmi.biHeight < 0 ? -static_cast<int64_t>(bmi.biHeight) : bmi.biHeight;
    if (width < kMinimumSize || height < kMinimumSize)
        return E_INVALIDARG;
    if (!blockMode && (width != Width() || height != Height()))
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
    bool recordOffered = false;
    {
        CAutoLock lock(&m_streamLock);
        recordOffered = blockreader::OfferedIntervalUs(m_header) != 0;
    }
    const bool follows = recordOffered && (connected->AvgTimePerFrame == 0 ||
                                           blockreader::MatchesOfferedInterval(connected->AvgTimePerFrame, offered));
    connected->AvgTimePerFrame = follows ? offered : DefaultInterval();
    const BITMAPINFOHEADER& bmi = connected->bmiHeader;

    // The frames this connection takes: exactly the type it was given.
    blockreader::FrameFormat format;
    format.subtype = m_mt.subtype;
    format.frameSize = bmi.biSizeImage ? bmi.biSizeImage : static_cast<uint32_t>(ImageBytes(bmi));
    format.width = bmi.biWidth;
    format.height = bmi.biHeight;
    format.bitCount = bmi.biBitCount;
    format.compression = bmi.biCompression;
    // Any type but the block's own is made by conversion, frame by frame.
    SharedVideoHeader header;
    const bool converted = BlockFormat(&header) && format != blockreader::FormatOfHeader(header);
    if (!m_reader.SetFormat(format, converted ? blockreader::BlockReader::Delivery::Converted
                                              : blockreader::BlockReader::Delivery::BlockType))
        return E_OUTOFMEMORY;
    if (const blockreader::FallbackColour* disc = blockreader::FallbackColourOf(bmi.biBitCount))
        RefreshPalette(disc->red, disc->green, disc->blue);

    CAutoLock lock(&m_streamLock);
    m_followWriter = follows;
    m_followInterval = offered;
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

// The one time a sample takes the stream lock: the negotiated state it
// needs, and the fixed pace's stamps moved on by one interval.
CSharedClientStream::SampleParameters CSharedClientStream::TakeSampleParameters()
{
    CAutoLock lock(&m_streamLock);
    SampleParameters p{};
    p.followWriter = m_followWriter;
    p.followInterval = m_followInterval;
    p.repeatTime = m_repeatTime;
    if (!m_followWriter) {
        p.start = m_sampleTime;
        m_sampleTime += static_cast<int64_t>(m_repeatTime) * 10000;
        p.stop = m_sampleTime;
    }
    return p;
}

// Stamps from the clock since the stream's first sample: one sample per
// published frame, whatever rate the writer runs at now.
void CSharedClientStream::StampFollowingWriter(IMediaSample* sample, REFERENCE_TIME interval)
{
    const uint64_t now = sharedvideo::ClockMicroseconds();
    if (!m_stampBaseSet) {
        m_stampBaseSet = true;
        m_stampBaseUs = now;
    }
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(now - m_stampBaseUs) * 10;
    if (start <= m_lastStart)
        start = m_lastStart + 1;
    m_lastStart = start;
    REFERENCE_TIME stop = start + interval;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
}

HRESULT CSharedClientStream::FillBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    BYTE* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)))
        buffer = nullptr;
    const long size = buffer ? sample->GetSize() : 0;
    const size_t capacity = size > 0 ? static_cast<size_t>(size) : 0;
    const SampleParameters p = TakeSampleParameters();

    // A connection that follows the writer: its publications are the pace.
    if (p.followWriter && m_reader.WriterKeepsRecord()) {
        m_reader.WaitForWriter();
        const REFERENCE_TIME pictureTime = m_lastStart < 0 ? 0 : m_lastStart;
        if (buffer) {
            const auto fill = m_reader.FillSample(buffer, capacity, pictureTime, p.followInterval / 10);
            sample->SetActualDataLength(static_cast<long>(fill.bytes));
        }
        StampFollowingWriter(sample, p.followInterval);
        // Should the writer's record go, the fixed pace starts from now.
        m_reader.NextFixedDelayUs(0);
        return S_OK;
    }

    if (buffer) {
        const auto fill = m_reader.FillSample(buffer, capacity, p.start, static_cast<uint64_t>(p.repeatTime) * 1000);
        sample->SetActualDataLength(static_cast<long>(fill.bytes));
    }
    REFERENCE_TIME start = p.start;
    REFERENCE_TIME stop = p.stop;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    // Late samples follow each other without waiting; a stream far behind
    // starts again from now.
    m_reader.Wait(m_reader.NextFixedDelayUs(static_cast<uint64_t>(p.repeatTime) * 1000));
    return S_OK;
}

HRESULT CSharedClientStream::OnThreadCreate()
{
    {
        CAutoLock lock(&m_streamLock);
        m_sampleTime = 0;
        m_repeatTime = m_defaultRepeatTime;
    }
    m_stampBaseSet = false;
    m_lastStart = -1;
    m_reader.StartStream();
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

REFERENCE_TIME CSharedClientStream::DeliveryInterval()
{
    CAutoLock lock(&m_streamLock);
    const uint32_t offered = blockreader::OfferedIntervalUs(m_header);
    return offered ? static_cast<REFERENCE_TIME>(offered) * 10 : DefaultInterval();
}

bool CSharedClientStream::FollowsWriter()
{
    CAutoLock lock(&m_streamLock);
    return m_followWriter;
}

} // namespace tamsel
