/*
 * Streams painted test frames from one output pin, paced by the performance counter. Negotiation
 * and SetFormat store a capability index and a frame interval under m_formatLock. OnThreadCreate
 * copies both for the streaming thread, so FillBuffer reads them without a lock for the whole run.
 * For each sample, FillBuffer waits until the frame is due, paints and stamps it, then sets its
 * times from the frame number. Where both locks are needed, the filter's state lock is taken
 * before the format lock.
 */
#include "patterncam/PatternCamera.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <new>

#include "patterncam/PatternCamIds.h"
#include "patterncam/PatternPainter.h"

namespace patterncam {

namespace {

int64_t Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

} // namespace

CUnknown* WINAPI CPatternCamera::CreateInstance(LPUNKNOWN outer, HRESULT* phr)
{
    return KitCreateInstance<CPatternCamera>(outer, phr);
}

CPatternCamera::CPatternCamera(LPUNKNOWN outer, HRESULT* phr)
    : CSource(kPatternCameraName, outer, CLSID_PatternCamera, phr)
{
    // A failed base constructor leaves its error in place, and no pin is created.
    if (phr && FAILED(*phr))
        return;
    // The filter owns the pin from here on (CSourceStream adds itself).
    if (!new (std::nothrow) CPatternStream(phr, this) && phr)
        *phr = E_OUTOFMEMORY;
}

CPatternStream::CPatternStream(HRESULT* phr, CPatternCamera* filter)
    : CSourceStream(L"Pattern camera capture pin", phr, filter, L"Capture")
{
    // The counter's frequency is fixed while the system runs, so one reading serves every wait.
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    m_ticksPerSecond = frequency.QuadPart;
}

STDMETHODIMP CPatternStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IAMStreamConfig))
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (IsEqualIID(riid, IID_IKsPropertySet))
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPatternStream::GetMediaType(int position, CMediaType* type)
{
    if (!type)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0)
        return VFW_S_NO_MORE_ITEMS;
    CAutoLock lock(&m_formatLock);
    return patterncam::BuildMediaType(patterncam::CapabilityAt(m_capability), m_frameInterval, type);
}

HRESULT CPatternStream::CheckMediaType(const CMediaType* type)
{
    if (!type)
        return E_POINTER;
    return patterncam::MatchCapability(*type, nullptr) >= 0 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPatternStream::SetMediaType(const CMediaType* type)
{
    REFERENCE_TIME interval = 0;
    const int capability = type ? patterncam::MatchCapability(*type, &interval) : -1;
    if (capability < 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // The base class goes first, so if it refuses the type the earlier selection is still intact.
    const HRESULT hr = CSourceStream::SetMediaType(type);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(&m_formatLock);
    m_capability = capability;
    m_frameInterval = interval;
    return S_OK;
}

HRESULT CPatternStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request)
{
    if (!allocator || !request)
        return E_POINTER;
    CAutoLock lock(&m_formatLock);
    const long frameBytes = static_cast<long>(patterncam::FrameBytes(patterncam::CapabilityAt(m_capability)));
    // The peer's larger wishes are kept and only smaller ones are raised: a request for 1 buffer
    // becomes 3, a request for 8 stays 8.
    request->cBuffers = std::max<long>(request->cBuffers, 3);
    request->cbBuffer = std::max<long>(request->cbBuffer, frameBytes);
    request->cbAlign = std::max<long>(request->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    // SetProperties can succeed and still grant less than was asked for, and a buffer smaller than
    // one frame could not be filled.
    return actual.cbBuffer < frameBytes ? E_FAIL : S_OK;
}

STDMETHODIMP CPatternStream::SetFormat(AM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    // Held to the end, so the filter cannot start running between the stopped check and the change
    // of format.
    CAutoLock lock(m_pFilter->pStateLock());
    if (!m_pFilter->IsStopped())
        return VFW_E_NOT_STOPPED;
    REFERENCE_TIME interval = 0;
    const int capability = patterncam::MatchCapability(*type, &interval);
    if (capability < 0)
        return VFW_E_INVALIDMEDIATYPE;
    // Choosing the current format again succeeds without a reconnection. The format lock is
    // released before the peer is asked, so no call into another filter is made while holding it.
    if (IsConnected()) {
        {
            CAutoLock formatLock(&m_formatLock);
            if (capability == m_capability && interval == m_frameInterval)
                return S_OK;
        }
        // A connected pin changes format only if its peer takes the new one.
        if (GetConnected()->QueryAccept(type) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
    }
    {
        // Stored before the reconnection, so GetMediaType already offers the new format while the
        // pins negotiate.
        CAutoLock formatLock(&m_formatLock);
        m_capability = capability;
        m_frameInterval = interval;
    }
    return IsConnected() ? m_pFilter->ReconnectPin(this, type) : S_OK;
}

STDMETHODIMP CPatternStream::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type)
        return E_POINTER;
    // GetMediaType at position 0 builds the selected format; the caller receives an allocated copy
    // and has to free it.
    CMediaType current;
    const HRESULT hr = GetMediaType(0, &current);
    if (FAILED(hr))
        return hr;
    *type = CreateMediaType(&current);
    return *type ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CPatternStream::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size)
        return E_POINTER;
    *count = patterncam::CapabilityCount();
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

STDMETHODIMP CPatternStream::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (!type || !caps)
        return E_POINTER;
    if (index < 0 || index >= patterncam::CapabilityCount())
        return E_INVALIDARG;
    const patterncam::Capability& capability = patterncam::CapabilityAt(index);
    CMediaType built;
    // Listed at the default interval, whatever interval is currently selected.
    const HRESULT hr = patterncam::BuildMediaType(capability, kDefaultFrameInterval, &built);
    if (FAILED(hr))
        return hr;
    *type = CreateMediaType(&built);
    if (!*type)
        return E_OUTOFMEMORY;
    patterncam::BuildStreamCaps(capability, reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(caps));
    return S_OK;
}

STDMETHODIMP CPatternStream::Set(REFGUID, DWORD, LPVOID, DWORD, LPVOID, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CPatternStream::Get(REFGUID set, DWORD id, LPVOID, DWORD, LPVOID data, DWORD dataBytes, DWORD* returned)
{
    return KitGetPinCategory(set, id, PIN_CATEGORY_CAPTURE, data, dataBytes, returned);
}

STDMETHODIMP CPatternStream::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    return KitQueryPinCategorySupport(set, id, support);
}

HRESULT CPatternStream::OnThreadCreate()
{
    // Not the filter lock: the thread that starts us holds it while waiting.
    CAutoLock lock(&m_formatLock);
    m_streamCapability = m_capability;
    m_streamInterval = m_frameInterval;
    m_frameNumber = 0;
    // Due immediately, so the first frame goes out without a wait.
    m_nextDue = Now();
    return S_OK;
}

void CPatternStream::WaitForNextFrame()
{
    // Converts 100-ns units to counter ticks: 400000 at 3000000 ticks a second gives 120000 ticks,
    // which is 40 ms.
    const int64_t intervalTicks = m_streamInterval * m_ticksPerSecond / 10000000;
    for (;;) {
        const int64_t now = Now();
        if (now >= m_nextDue || StopRequested())
            break;
        const int64_t waitMs = (m_nextDue - now) * 1000 / m_ticksPerSecond;
        // At least 1 ms, so a remainder rounded down to 0 does not spin; at most 20 ms, so a stop
        // request is noticed soon. With 35 ms left it sleeps 20, then about 15.
        Sleep(static_cast<DWORD>(std::min<int64_t>(std::max<int64_t>(waitMs, 1), 20)));
    }
    // A late frame restarts the cadence instead of bursting to catch up.
    const int64_t now = Now();
    // With a frame due at 1000 and an interval of 100, waking at 1050 keeps the grid and sets
    // 1100. Waking at 1250 is more than one interval late and sets 1350.
    m_nextDue = (now - m_nextDue > intervalTicks) ? now + intervalTicks : m_nextDue + intervalTicks;
}

HRESULT CPatternStream::FillBuffer(IMediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    // Waiting comes before painting, so the time in the stamp is that of the fill and not of the
    // wait's start.
    WaitForNextFrame();
    const patterncam::Capability& capability = patterncam::CapabilityAt(m_streamCapability);
    const long frameBytes = static_cast<long>(patterncam::FrameBytes(capability));
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr))
        return hr;
    // PaintFrame is given no buffer size, so the room for a whole frame has to be checked here.
    if (!data || sample->GetSize() < frameBytes)
        return E_UNEXPECTED;

    patterncam::PaintFrame(capability, patterncam::StampNow(m_frameNumber), data);
    sample->SetActualDataLength(frameBytes);
    // Times follow the frame number, not the clock: at an interval of 400000, frame 3 runs from
    // 1200000 to 1600000 even if it was painted late. The cast widens before multiplying.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(m_frameNumber) * m_streamInterval;
    REFERENCE_TIME stop = start + m_streamInterval;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(m_frameNumber == 0);
    // Counted only once the sample is complete, so a failed fill uses up no number.
    ++m_frameNumber;
    return S_OK;
}

} // namespace patterncam
