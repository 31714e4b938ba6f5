/*
 * Takes in samples for a filter and keeps the allocator agreed with the upstream pin. While
 * connecting, upstream may fetch an allocator with GetAllocator and then states its choice with
 * NotifyAllocator. Later, a sample passes CheckStreaming before Receive collects its properties in
 * m_SampleProps; a flush, a stopped state or an earlier run-time error turns it away.
 */
#include "dshow/inputpin.h"
#include <uuids.h>
#include <vfwmsgs.h>
#include "dshow/filter.h"

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT)
{}

CBaseInputPin::~CBaseInputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IMemInputPin))
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (!ppAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Created on first demand and kept, so later calls return the same allocator until it is
    // replaced or the pin disconnects.
    if (!m_pAllocator) {
        HRESULT hr = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                      reinterpret_cast<void**>(&m_pAllocator));
        if (FAILED(hr)) {
            *ppAllocator = nullptr;
            return hr;
        }
    }
    *ppAllocator = m_pAllocator;
    m_pAllocator->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Counted before the release below, because upstream may pass back the very allocator it got
    // from GetAllocator.
    pAllocator->AddRef();
    if (m_pAllocator)
        m_pAllocator->Release();
    m_pAllocator = pAllocator;
    m_bReadOnly = BYTE(bReadOnly);
    return S_OK;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    return E_NOTIMPL;
}

// The order decides the answer when several conditions hold: a stopped pin that is also flushing
// reports VFW_E_WRONG_STATE. S_FALSE during a flush tells upstream to stop sending without raising
// an error.
HRESULT CBaseInputPin::CheckStreaming()
{
    if (!IsConnected())
        return VFW_E_NOT_CONNECTED;
    if (IsStopped())
        return VFW_E_WRONG_STATE;
    if (m_bFlushing)
        return S_FALSE;
    if (m_bRunTimeError)
        return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    HRESULT hr = CheckStreaming();
    // Compares with S_OK rather than using FAILED, so that the S_FALSE of a flush also ends the
    // call.
    if (hr != S_OK)
        return hr;

    // Cleared so that nothing from the previous sample survives; the branch for a plain
    // IMediaSample adds flags by OR and leaves some fields untouched.
    m_SampleProps = {};
    m_SampleProps.cbData = sizeof(m_SampleProps);
    IMediaSample2* sample2 = nullptr;
    if (SUCCEEDED(pSample->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&sample2)))) {
        hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
        sample2->Release();
        if (FAILED(hr))
            return hr;
    } else {
        if (pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop) == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
        if (pSample->IsSyncPoint() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
        if (pSample->IsDiscontinuity() == S_OK)
            m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
        pSample->GetPointer(&m_SampleProps.pbBuffer);
        m_SampleProps.lActual = pSample->GetActualDataLength();
        m_SampleProps.cbBuffer = pSample->GetSize();
    }
    // A changed type travels with the sample; the pin must accept it.
    if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
        AM_MEDIA_TYPE* changed = nullptr;
        if (pSample->GetMediaType(&changed) == S_OK && changed) {
            CMediaType type;
            HRESULT typeHr = type.Set(*changed);
            DeleteMediaType(changed);
            if (FAILED(typeHr) || CheckMediaType(&type) != S_OK) {
                // From here CheckStreaming refuses samples with VFW_E_RUNTIME_ERROR until EndFlush
                // or Inactive clears the flag.
                m_bRunTimeError = true;
                return VFW_E_INVALIDMEDIATYPE;
            }
            SetMediaType(&type);
        }
    }
    return S_OK;
}

// If the third of four samples answers S_FALSE, the count is 2 and S_FALSE is returned. Zero or
// fewer samples give S_OK with a count of 0.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed)
{
    if (!pSamples || !nSamplesProcessed)
        return E_POINTER;
    HRESULT hr = S_OK;
    *nSamplesProcessed = 0;
    while (nSamples-- > 0) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK)
            break;
        ++*nSamplesProcessed;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock()
{
    // S_OK says that Receive may block, the cautious answer for derived pins.
    return S_OK;
}

STDMETHODIMP CBaseInputPin::BeginFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush()
{
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    m_bRunTimeError = false;
    return S_OK;
}

// A sink set on the pin takes precedence; otherwise the message goes to the connected pin. A peer
// without IQualityControl gives the same VFW_E_NOT_FOUND as no peer.
HRESULT CBaseInputPin::PassNotify(Quality& q)
{
    if (m_pQSink)
        return m_pQSink->Notify(static_cast<IBaseFilter*>(m_pFilter), q);
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_FOUND;
    IQualityControl* upstream = nullptr;
    HRESULT hr = peer->QueryInterface(IID_IQualityControl, reinterpret_cast<void**>(&upstream));
    if (FAILED(hr))
        return VFW_E_NOT_FOUND;
    hr = upstream->Notify(static_cast<IBaseFilter*>(m_pFilter), q);
    upstream->Release();
    return hr;
}

// Quality messages come from upstream only to output pins.
STDMETHODIMP CBaseInputPin::Notify(IBaseFilter* pSender, Quality q)
{
    return E_NOTIMPL;
}

HRESULT CBaseInputPin::BreakConnect()
{
    if (m_pAllocator) {
        // Upstream may still hold its own reference, so releasing alone would not stop the
        // allocator from handing out buffers.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// CBaseFilter::Stop calls this on connected pins. Both flags are cleared before the allocator is
// looked at, so they are reset even when there is none.
HRESULT CBaseInputPin::Inactive()
{
    m_bRunTimeError = false;
    m_bFlushing = FALSE;
    // Decommitting wakes an upstream thread waiting for a buffer.
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}
