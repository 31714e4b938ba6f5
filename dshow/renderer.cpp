/*
 * Implements a rendering filter with one input pin, where the pin passes stream calls and
 * connection hooks on to the filter. Stop, Pause and Run take m_InterfaceLock before
 * m_RendererLock, while Receive, EndOfStream and the flush calls take only the second; keep that
 * order to avoid a deadlock. m_RendererLock guards the streaming and end-of-stream flags, and
 * samples are rendered under it. The end of a stream is remembered in m_bEOS and reported once as
 * EC_COMPLETE, when the filter is running.
 */
#include "dshow/renderer.h"
#include <cwchar>
#include <new>
#include <vfwmsgs.h>

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name)
    : CBaseInputPin(L"Renderer input pin", pRenderer, pRenderer->pStateLock(), phr, Name), m_pRenderer(pRenderer)
{}

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pSample)
{
    HRESULT hr = CBaseInputPin::Receive(pSample);
    // Only S_OK passes the sample on. S_FALSE is a success code too, so a SUCCEEDED test would be
    // too weak here.
    if (hr != S_OK)
        return hr;
    return m_pRenderer->Receive(pSample);
}

STDMETHODIMP CRendererInputPin::EndOfStream()
{
    HRESULT hr = CheckStreaming();
    if (hr != S_OK)
        return hr;
    return m_pRenderer->EndOfStream();
}

STDMETHODIMP CRendererInputPin::BeginFlush()
{
    CBaseInputPin::BeginFlush();
    return m_pRenderer->BeginFlush();
}

STDMETHODIMP CRendererInputPin::EndFlush()
{
    // Reverse order of BeginFlush: the renderer clears its end-of-stream flags before the base pin
    // ends the flush, so the next stream does not meet the old flags.
    HRESULT hr = m_pRenderer->EndFlush();
    CBaseInputPin::EndFlush();
    return hr;
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt)
{
    return m_pRenderer->CheckMediaType(pmt);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt)
{
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin)
{
    HRESULT hr = CBaseInputPin::CompleteConnect(pReceivePin);
    if (FAILED(hr))
        return hr;
    return m_pRenderer->CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::BreakConnect()
{
    // Takes the steps of CompleteConnect in reverse; a failure in the renderer keeps the base
    // pin's step from running.
    HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr))
        return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::Active()
{
    return m_pRenderer->Active();
}

HRESULT CRendererInputPin::Inactive()
{
    CBaseInputPin::Inactive();
    return m_pRenderer->Inactive();
}

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass, phr)
{
    m_pInputPin = new (std::nothrow) CRendererInputPin(this, phr, L"In");
    if (!m_pInputPin && phr)
        *phr = E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer()
{
    // References to the pin count on the filter, so releasing them does not free the pin; the
    // filter deletes it.
    delete m_pInputPin;
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IAMFilterMiscFlags))
        return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CBaseRenderer::GetPinCount()
{
    return m_pInputPin ? 1 : 0;
}

CBasePin* CBaseRenderer::GetPin(int n)
{
    return n == 0 ? m_pInputPin : nullptr;
}

STDMETHODIMP CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!Id || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    // The pin's name doubles as its id, and the match is case-sensitive.
    if (!m_pInputPin || wcscmp(Id, m_pInputPin->Name()) != 0)
        return VFW_E_NOT_FOUND;
    *ppPin = static_cast<IPin*>(m_pInputPin);
    (*ppPin)->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::Stop()
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped)
        return S_OK;
    {
        // Waits for a sample being rendered now; later ones are refused.
        CAutoLock render(&m_RendererLock);
        if (m_bStreaming) {
            m_bStreaming = false;
            OnStopStreaming();
        }
        m_State = State_Stopped;
    }
    if (m_pInputPin && m_pInputPin->IsConnected())
        return m_pInputPin->Inactive();
    return S_OK;
}

STDMETHODIMP CBaseRenderer::Pause()
{
    CAutoLock lock(&m_InterfaceLock);
    // Only leaving the stopped state clears the flags. A pause from running keeps them, so a
    // stream that has reported its end does not report it again on the next Run.
    if (m_State == State_Stopped) {
        CAutoLock render(&m_RendererLock);
        m_bEOS = false;
        m_bEOSDelivered = false;
    }
    if (m_State == State_Running) {
        CAutoLock render(&m_RendererLock);
        if (m_bStreaming) {
            m_bStreaming = false;
            OnStopStreaming();
        }
    }
    HRESULT hr = CBaseFilter::Pause();
    return hr;
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME StartTime)
{
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Running)
        return S_OK;
    HRESULT hr = CBaseFilter::Run(StartTime);
    if (FAILED(hr))
        return hr;
    {
        CAutoLock render(&m_RendererLock);
        if (!m_bStreaming) {
            m_bStreaming = true;
            hr = OnStartStreaming();
        }
    }
    // Reports an end of stream that arrived while paused. It tests for State_Running, so it must
    // follow the base class's Run.
    SendEndOfStreamIfRunning();
    return hr;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample)
{
    CAutoLock render(&m_RendererLock);
    if (m_State == State_Stopped)
        return VFW_E_WRONG_STATE;
    if (m_bEOS)
        return VFW_E_SAMPLE_REJECTED_EOS;
    // Runs for each sample that arrives while paused. The lock stays held through both calls,
    // which is what makes Stop wait for them.
    if (m_State == State_Paused)
        OnReceiveFirstSample(pMediaSample);
    return DoRenderSample(pMediaSample);
}

HRESULT CBaseRenderer::EndOfStream()
{
    {
        CAutoLock render(&m_RendererLock);
        if (m_State == State_Stopped)
            return S_OK;
        m_bEOS = true;
    }
    SendEndOfStreamIfRunning();
    return S_OK;
}

void CBaseRenderer::SendEndOfStreamIfRunning()
{
    bool send = false;
    {
        CAutoLock render(&m_RendererLock);
        if (m_bEOS && !m_bEOSDelivered && m_State == State_Running) {
            // Marked under the lock, so that Run and EndOfStream cannot both send the event; the
            // event itself goes out after the lock is released.
            m_bEOSDelivered = true;
            send = true;
        }
    }
    if (send)
        NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::BeginFlush()
{
    // Taking the lock is all the work: the call returns only after a sample being rendered has
    // finished.
    CAutoLock render(&m_RendererLock);
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush()
{
    CAutoLock render(&m_RendererLock);
    // A flush starts a new stream.
    m_bEOS = false;
    m_bEOSDelivered = false;
    return S_OK;
}
