/*
 * Pushes single-colour 32-bit RGB frames into a filter graph, with a rate and length that a test
 * can set. The filter creates its one stream when constructed; the stream proposes a media type,
 * sizes the allocator from the type that was agreed on, and then stamps and fills samples on its
 * worker thread. The stream reads the frame interval and sample limit from the filter each time it
 * fills a sample, so changes reach a running graph. Counters raised by the worker let a test
 * observe threads and deliveries from outside.
 */
#include <cstring>
#include <new>
#include "tests/dshow/test_filters.h"

namespace {
const AMOVIESETUP_MEDIATYPE sourcePinTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB32}};
// The four flags say that the pin is not rendered, is an output, cannot be absent and cannot occur
// several times.
const AMOVIESETUP_PIN sourcePins[] = {
    {L"Capture", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, sourcePinTypes},
};
} // namespace

// MERIT_DO_NOT_USE keeps the graph manager from picking this filter on its own when it connects
// pins.
const AMOVIESETUP_FILTER sudTestSource = {&CLSID_TestSource, L"Velt kit test source", MERIT_DO_NOT_USE, 1, sourcePins};

// If the format block cannot be allocated, the type is left without one. GetMediaType relies on
// that: it tests Format() to tell success from lack of memory.
void FillTestVideoType(CMediaType* type, REFERENCE_TIME interval)
{
    type->InitMediaType();
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!info)
        return;
    memset(info, 0, sizeof(*info));
    info->AvgTimePerFrame = interval;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = kTestWidth;
    info->bmiHeader.biHeight = kTestHeight;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    // At four bytes a pixel every row already ends on the 4-byte boundary that bitmaps need, so no
    // padding enters the product.
    info->bmiHeader.biSizeImage = kTestWidth * kTestHeight * 4;
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&MEDIASUBTYPE_RGB32);
    type->SetFormatType(&FORMAT_VideoInfo);
    type->SetTemporalCompression(FALSE);
    // DecideBufferSize reads this value back from the connected type, so it must equal the full
    // frame size.
    type->SetSampleSize(info->bmiHeader.biSizeImage);
}

TestSourceStream::TestSourceStream(HRESULT* phr, TestSource* filter)
    : CSourceStream(L"Test source stream", phr, filter, L"Capture"), source(filter)
{}

STDMETHODIMP TestSourceStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT TestSourceStream::GetMediaType(CMediaType* pMediaType)
{
    FillTestVideoType(pMediaType, source->frameInterval);
    return pMediaType->Format() ? S_OK : E_OUTOFMEMORY;
}

HRESULT TestSourceStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    CAutoLock lock(source->pStateLock());
    // Wine's Smart Tee, which the capture graph builder puts behind a capture
    // pin, stalls on a source with a single buffer.
    if (pRequest->cBuffers < 3)
        pRequest->cBuffers = 3;
    pRequest->cbBuffer = LONG(m_mt.GetSampleSize());
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties may succeed and still grant smaller buffers than requested, and a frame would
    // not fit those.
    return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

HRESULT TestSourceStream::OnThreadCreate()
{
    InterlockedIncrement(&threadsCreated);
    APTTYPEQUALIFIER qualifier;
    CoGetApartmentType(&threadApartment, &qualifier);
    // Each new thread starts its time stamps at zero again. The delivered counter is not reset
    // here, so it adds up over several runs.
    sampleNumber = 0;
    // A failure code stored here beforehand makes the thread's start-up fail.
    return threadCreateResult;
}

HRESULT TestSourceStream::OnThreadDestroy()
{
    InterlockedIncrement(&threadsDestroyed);
    return S_OK;
}

HRESULT TestSourceStream::FillBuffer(IMediaSample* pSample)
{
    // Zero or a negative limit means endless. With a limit of 3, samples 0, 1 and 2 go out and the
    // fourth call returns S_FALSE, which CSourceStream takes as the end of the stream.
    LONG limit = source->sampleLimit;
    if (limit > 0 && sampleNumber >= limit)
        return S_FALSE;
    BYTE* data = nullptr;
    pSample->GetPointer(&data);
    LONG size = pSample->GetSize();
    // The fill byte is the low eight bits of the number, so sample 257 looks like sample 1.
    memset(data, sampleNumber & 0xff, size_t(size));
    pSample->SetActualDataLength(size);
    REFERENCE_TIME interval = source->frameInterval;
    // With an interval of 333333, sample 2 runs from 666666 to 999999. The start is a product, not
    // a running sum, so a new interval in mid-run also moves the start of the next sample.
    REFERENCE_TIME start = sampleNumber * interval;
    REFERENCE_TIME stop = start + interval;
    pSample->SetTime(&start, &stop);
    pSample->SetSyncPoint(TRUE);
    ++sampleNumber;
    InterlockedIncrement(&delivered);
    return S_OK;
}

STDMETHODIMP TestSourceStream::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return E_NOTIMPL;
}

// Names the pin a capture pin, which is how a capture graph builder recognises it.
STDMETHODIMP TestSourceStream::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                                   DWORD cbPropData, DWORD* pcbReturned)
{
    return KitGetPinCategory(guidPropSet, dwPropID, PIN_CATEGORY_CAPTURE, pPropData, cbPropData, pcbReturned);
}

STDMETHODIMP TestSourceStream::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport)
{
    return KitQueryPinCategorySupport(guidPropSet, dwPropID, pTypeSupport);
}

// A constructor that fails still yields an object, with the error in phr, so callers must check
// both.
CUnknown* WINAPI TestSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr)
{
    auto* source = new (std::nothrow) TestSource(outer, phr);
    if (!source && phr)
        *phr = E_OUTOFMEMORY;
    return source;
}

TestSource::TestSource(LPUNKNOWN outer, HRESULT* phr) : CSource(L"Test source", outer, CLSID_TestSource, phr)
{
    CAutoLock lock(&m_cStateLock);
    stream = new (std::nothrow) TestSourceStream(phr, this);
    if (!stream && phr)
        *phr = E_OUTOFMEMORY;
}

STDMETHODIMP TestSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_ITestSourceControl))
        return GetInterface(static_cast<ITestSourceControl*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP TestSource::SetFrameInterval(REFERENCE_TIME interval)
{
    // A zero or negative interval would give samples that stop no later than they start.
    if (interval <= 0)
        return E_INVALIDARG;
    frameInterval = interval;
    return S_OK;
}

STDMETHODIMP TestSource::GetFrameInterval(REFERENCE_TIME* interval)
{
    if (!interval)
        return E_POINTER;
    *interval = frameInterval;
    return S_OK;
}

STDMETHODIMP TestSource::SetSampleLimit(LONG samples)
{
    // Any value is accepted, as FillBuffer treats zero and below as no limit.
    sampleLimit = samples;
    return S_OK;
}

STDMETHODIMP TestSource::GetDelivered(LONG* samples)
{
    if (!samples)
        return E_POINTER;
    *samples = stream ? stream->delivered : 0;
    return S_OK;
}

const AMOVIESETUP_FILTER* TestSource::GetSetupData()
{
    return &sudTestSource;
}
