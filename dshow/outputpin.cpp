/*
 * Handles the sending side of a connection: it finds the peer's IMemInputPin, settles on an
 * allocator, and pushes samples and stream events to the peer. CheckConnect stores the input
 * interface, CompleteConnect needs it to negotiate the allocator, and BreakConnect drops both.
 * Active must commit the allocator before GetDeliveryBuffer can hand out buffers. Samples travel
 * through m_pInputPin, while end of stream, flushes and segments go through m_Connected.
 */
#include "dshow/outputpin.h"
#include <uuids.h>
#include <vfwmsgs.h>

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT)
{}

CBaseOutputPin::~CBaseOutputPin()
{
    if (m_pAllocator)
        m_pAllocator->Release();
    if (m_pInputPin)
        m_pInputPin->Release();
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    IMemInputPin* input = nullptr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    if (FAILED(hr))
        return E_NOINTERFACE;
    // Drops the interface left by an earlier check that no BreakConnect followed. The reference
    // from QueryInterface then passes to the member.
    if (m_pInputPin)
        m_pInputPin->Release();
    m_pInputPin = input;
    return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        // The allocator may still be committed if a connection breaks while
        // paused; a decommitted allocator frees its buffers.
        m_pAllocator->Decommit();
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin* pReceivePin)
{
    // Relies on CheckConnect having filled m_pInputPin; without it DecideAllocator returns
    // E_POINTER.
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(ppAlloc));
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc)
        return E_POINTER;
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES request = {};
    // The result is ignored because requirements are optional: a pin that fills in nothing leaves
    // zeros, and the alignment is then raised from 0 to 1.
    pPin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    // Sizes the allocator and offers it downstream; on failure *ppAlloc is released.
    auto tryAllocator = [&](HRESULT hr) {
        if (SUCCEEDED(hr) && *ppAlloc) {
            // Each attempt works on a fresh copy, so changes DecideBufferSize makes for the first
            // allocator do not carry over to the second.
            ALLOCATOR_PROPERTIES props = request;
            hr = DecideBufferSize(*ppAlloc, &props);
            if (SUCCEEDED(hr))
                hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr))
                return hr;
        }
        if (*ppAlloc) {
            (*ppAlloc)->Release();
            *ppAlloc = nullptr;
        }
        // A success code that came with no allocator is turned into E_FAIL, so the caller never
        // takes it for an agreement.
        return FAILED(hr) ? hr : E_FAIL;
    };

    // The downstream pin's allocator first, then our own.
    if (SUCCEEDED(tryAllocator(pPin->GetAllocator(ppAlloc))))
        return S_OK;
    // The error from the downstream attempt is dropped; if both fail, the caller sees the one from
    // our own allocator.
    const HRESULT hr = tryAllocator(InitAllocator(ppAlloc));
    return SUCCEEDED(hr) ? S_OK : hr;
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    // Decommitting also wakes a thread blocked in GetBuffer, which then returns with an error, so
    // a streaming thread can stop.
    return m_pAllocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags)
{
    if (!m_pAllocator)
        return E_NOINTERFACE;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    // This method takes no lock itself, since Receive may block for as long as the downstream
    // filter holds the sample.
    IMemInputPin* input = m_pInputPin;
    if (!input)
        return VFW_E_NOT_CONNECTED;
    return input->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->EndFlush();
}

// Only forwards the segment; the times and rate stored in this pin by NewSegment stay as they are.
HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    IPin* peer = m_Connected;
    if (!peer)
        return VFW_E_NOT_CONNECTED;
    return peer->NewSegment(tStart, tStop, dRate);
}

STDMETHODIMP CBaseOutputPin::EndOfStream()
{
    return E_UNEXPECTED;
}
STDMETHODIMP CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}
STDMETHODIMP CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}
