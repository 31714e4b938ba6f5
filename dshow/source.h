// CSource: a push source filter that owns its output pins; CSourceStream: an
// output pin with its own streaming thread that fills and delivers samples.
#pragma once

#include "dshow/filter.h"
#include "dshow/outputpin.h"

class CSourceStream;

class CSource : public CBaseFilter
{
public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr = nullptr);
    virtual ~CSource();

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

    // The filter lock.
    CCritSec* pStateLock() { return &m_cStateLock; }

    // A live source (a capture device) delivers only while running: paused,
    // its streams hold their first sample back and GetState answers
    // VFW_S_CANT_CUE; delivery starts after every pin's Run.
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    // The filter takes ownership of its streams and deletes them.
    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);
    int FindPinNumber(IPin* iPin);

protected:
    // Called by a live source's constructor.
    void SetLiveSource() { m_bLive = true; }

    int m_iPins = 0;
    bool m_bLive = false;
    CSourceStream** m_paStreams = nullptr;
    CCritSec m_cStateLock;
};

class CSourceStream : public CBaseOutputPin
{
public:
    // Adds itself to pms's pins.
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    virtual ~CSourceStream();

    // Thread start and stop: paused from stopped, and stopped.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // A source offers one type unless it overrides the positional form.
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType* pMediaType) { return E_UNEXPECTED; }

    STDMETHODIMP QueryId(LPWSTR* Id) override;

    BOOL ThreadExists() { return m_hThread != nullptr; }

    // A live source's filter opens and closes the gate its thread waits at
    // before each sample.
    void HoldDelivery() { ResetEvent(m_hRunning); }
    void ReleaseDelivery() { SetEvent(m_hRunning); }

protected:
    // S_OK: deliver the sample; S_FALSE: end of stream; an error aborts.
    virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }
    // The fill/deliver loop; returns when the stream ends or stop is asked.
    virtual HRESULT DoBufferProcessingLoop();
    BOOL StopRequested();

    CSource* m_pFilter;

private:
    static DWORD WINAPI ThreadEntry(LPVOID self);
    DWORD ThreadProc();

    HANDLE m_hThread = nullptr;
    HANDLE m_hStop = nullptr;    // manual-reset: set by Inactive
    HANDLE m_hStarted = nullptr; // auto-reset: OnThreadCreate has answered
    HANDLE m_hRunning = nullptr; // manual-reset: set while a live source runs (always set otherwise)
    HRESULT m_hrCreate = S_OK;
};
