// CBaseRenderer: a filter with one input pin that renders each sample when it
// arrives, and signals EC_COMPLETE at the end of the stream while running.
#pragma once

#include "dshow/filter.h"
#include "dshow/inputpin.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin
{
public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);

    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    IMemAllocator* Allocator() const { return m_pAllocator; }

protected:
    CBaseRenderer* m_pRenderer;
};

class CBaseRenderer : public CBaseFilter, public IAMFilterMiscFlags
{
public:
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    virtual ~CBaseRenderer();

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // The graph counts EC_COMPLETE from the filters that say they render.
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME StartTime) override;

    // Hooks of a renderer.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt) { return S_OK; }
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnReceiveFirstSample(IMediaSample* pMediaSample) {}
    virtual HRESULT CompleteConnect(IPin* pReceivePin) { return S_OK; }
    virtual HRESULT BreakConnect() { return S_OK; }
    // Active: the filter leaves Stopped (Pause, or Run from Stopped) with its
    // input connected, under the filter lock, before the state changes; a
    // failure is Pause's result and the filter stays stopped.
    // Inactive: Stop with the input connected, under the filter lock, once
    // the state is Stopped and a sample being rendered has finished (later
    // ones are refused). Neither is called while the input is unconnected.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    // Called by the input pin.
    virtual HRESULT Receive(IMediaSample* pMediaSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();

    CRendererInputPin* InputPin() { return m_pInputPin; }
    // The filter lock.
    CCritSec* pStateLock() { return &m_InterfaceLock; }

protected:
    // Sends EC_COMPLETE once per stream, only while running.
    void SendEndOfStreamIfRunning();

    CRendererInputPin* m_pInputPin = nullptr;
    CCritSec m_InterfaceLock; // the filter lock
    CCritSec m_RendererLock;  // serialises rendering with state changes
    bool m_bEOS = false;
    bool m_bEOSDelivered = false;
    bool m_bStreaming = false;
};
