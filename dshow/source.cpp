#include "dshow/source.h"
#include <cwchar>
#include <new>
#include <vfwmsgs.h>

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid, phr)
{}

CSource::~CSource()
{
    // Streams are still whole here, so their threads can stop cleanly before
    // any of them is destroyed.
    for (int i = 0; i < m_iPins; ++i)
        if (m_paStreams[i]->ThreadExists())
            m_paStreams[i]->Inactive();
    // Each stream removes itself from the list as it goes.
    while (m_iPins > 0)
        delete m_paStreams[m_iPins - 1];
    delete[] m_paStreams;
}

STDMETHODIMP CSource::Pause()
{
    CAutoLock lock(&m_cStateLock);
    // The gate closes before the streams' threads start (CBaseFilter::Pause
    // activates the pins), so no sample goes out while paused.
    if (m_bLive) {
        for (int i = 0; i < m_iPins; ++i)
            m_paStreams[i]->HoldDelivery();
    }
    // GetState says that a paused live source cannot cue; Pause itself
    // succeeds plainly, as clients (ffmpeg among them) take anything but
    // S_OK from the graph's Run for a failure.
    return CBaseFilter::Pause();
}

STDMETHODIMP CSource::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(&m_cStateLock);
    const HRESULT hr = CBaseFilter::Run(tStart);
    if (FAILED(hr))
        return hr;
    for (int i = 0; i < m_iPins; ++i)
        m_paStreams[i]->ReleaseDelivery();
    return S_OK;
}

STDMETHODIMP CSource::GetState(DWORD dwMSecs, FILTER_STATE* State)
{
    const HRESULT hr = CBaseFilter::GetState(dwMSecs, State);
    if (FAILED(hr) || !m_bLive)
        return hr;
    CAutoLock lock(&m_cStateLock);
    return *State == State_Paused ? VFW_S_CANT_CUE : hr;
}

int CSource::GetPinCount()
{
    CAutoLock lock(&m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n)
{
    CAutoLock lock(&m_cStateLock);
    if (n < 0 || n >= m_iPins)
        return nullptr;
    return m_paStreams[n];
}

HRESULT CSource::AddPin(CSourceStream* pStream)
{
    CAutoLock lock(&m_cStateLock);
    auto** streams = new (std::nothrow) CSourceStream*[m_iPins + 1];
    if (!streams)
        return E_OUTOFMEMORY;
    for (int i = 0; i < m_iPins; ++i)
        streams[i] = m_paStreams[i];
    streams[m_iPins] = pStream;
    delete[] m_paStreams;
    m_paStreams = streams;
    ++m_iPins;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream)
{
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        if (m_paStreams[i] != pStream)
            continue;
        for (int j = i + 1; j < m_iPins; ++j)
            m_paStreams[j - 1] = m_paStreams[j];
        --m_iPins;
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}

int CSource::FindPinNumber(IPin* iPin)
{
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i)
        if (static_cast<IPin*>(m_paStreams[i]) == iPin)
            return i;
    return -1;
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!Id || !ppPin)
        return E_POINTER;
    *ppPin = nullptr;
    CAutoLock lock(&m_cStateLock);
    for (int i = 0; i < m_iPins; ++i) {
        LPWSTR name = m_paStreams[i]->Name();
        if (name && wcscmp(name, Id) == 0) {
            *ppPin = static_cast<IPin*>(m_paStreams[i]);
            (*ppPin)->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms)
{
    m_hStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    m_hStarted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hRunning = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HRESULT hr = (m_hStop && m_hStarted && m_hRunning) ? pms->AddPin(this) : HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr) && phr)
        *phr = hr;
}

CSourceStream::~CSourceStream()
{
    // A filter destroyed while active still gets its thread stopped.
    if (m_hThread)
        Inactive();
    m_pFilter->RemovePin(this);
    if (m_hStop)
        CloseHandle(m_hStop);
    if (m_hStarted)
        CloseHandle(m_hStarted);
    if (m_hRunning)
        CloseHandle(m_hRunning);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType)
{
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType offered;
    HRESULT hr = GetMediaType(&offered);
    if (FAILED(hr))
        return hr;
    return offered == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (!pMediaType)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id)
{
    return CBaseOutputPin::QueryId(Id);
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected() || m_hThread)
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;

    ResetEvent(m_hStop);
    ResetEvent(m_hStarted);
    m_hrCreate = E_FAIL;
    m_hThread = CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr);
    if (!m_hThread) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        CBaseOutputPin::Inactive();
        return hr;
    }
    // Either OnThreadCreate has answered or the thread is gone.
    HANDLE waits[2] = {m_hStarted, m_hThread};
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (FAILED(m_hrCreate)) {
        hr = m_hrCreate;
        Inactive();
        return hr;
    }
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pFilter->pStateLock());
    SetEvent(m_hStop);
    // Decommit first: it releases a thread waiting in GetDeliveryBuffer.
    HRESULT hr = IsConnected() ? CBaseOutputPin::Inactive() : S_OK;
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    return hr;
}

BOOL CSourceStream::StopRequested()
{
    return WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0;
}

DWORD WINAPI CSourceStream::ThreadEntry(LPVOID self)
{
    return static_cast<CSourceStream*>(self)->ThreadProc();
}

DWORD CSourceStream::ThreadProc()
{
    HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    HRESULT hr = OnThreadCreate();
    m_hrCreate = hr;
    SetEvent(m_hStarted);
    if (SUCCEEDED(hr)) {
        if (SUCCEEDED(OnThreadStartPlay()))
            DoBufferProcessingLoop();
        // The stream may end before the filter stops; the thread lives until then.
        WaitForSingleObject(m_hStop, INFINITE);
    }
    OnThreadDestroy();
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    for (;;) {
        // A live source's gate: closed while paused. The stop event comes
        // first, so one wait answers both (under Wine each wait is a round
        // trip to the server, twice per sample if asked apart).
        HANDLE gate[2] = {m_hStop, m_hRunning};
        if (WaitForMultipleObjects(2, gate, FALSE, INFINITE) == WAIT_OBJECT_0)
            break;
        IMediaSample* sample = nullptr;
        // While downstream filters hold every buffer this waits in the
        // allocator; Inactive decommits it first, which releases the wait.
        HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
        if (FAILED(hr) || !sample) {
            // Decommitted for a state change: wait for stop or a new commit.
            if (WaitForSingleObject(m_hStop, 10) == WAIT_OBJECT_0)
                break;
            continue;
        }
        hr = FillBuffer(sample);
        if (hr == S_OK) {
            hr = Deliver(sample);
            sample->Release();
            // The downstream filter refused the sample: it wants no more.
            if (hr != S_OK)
                return S_OK;
            continue;
        }
        sample->Release();
        DeliverEndOfStream();
        if (FAILED(hr)) {
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        return S_OK;
    }
    return S_OK;
}
