// Small filters built on the kit, used by the kit's tests: a push source with
// a capture pin, a renderer that records what it receives, and a property
// page over the source's frame interval.
#pragma once

#include <vector>
#include "dshow/kit.h"

// {55C3649F-5D17-4C14-9F76-CD1BB855EED2}
inline constexpr GUID CLSID_TestSource = {0x55c3649f, 0x5d17, 0x4c14, {0x9f, 0x76, 0xcd, 0x1b, 0xb8, 0x55, 0xee, 0xd2}};
// {7337E27F-6B7D-4592-A371-9D284E5C98F7}
inline constexpr GUID CLSID_TestRenderer = {
    0x7337e27f, 0x6b7d, 0x4592, {0xa3, 0x71, 0x9d, 0x28, 0x4e, 0x5c, 0x98, 0xf7}};
// {1A4BB16A-FA3C-48E0-8DA3-8BAC3FE73A55}
inline constexpr GUID CLSID_TestPage = {0x1a4bb16a, 0xfa3c, 0x48e0, {0x8d, 0xa3, 0x8b, 0xac, 0x3f, 0xe7, 0x3a, 0x55}};
// {40B7AA6D-EDB9-48FE-8828-CAB548331702}
inline constexpr GUID IID_ITestSourceControl = {
    0x40b7aa6d, 0xedb9, 0x48fe, {0x88, 0x28, 0xca, 0xb5, 0x48, 0x33, 0x17, 0x02}};

inline constexpr LONG kTestWidth = 64;
inline constexpr LONG kTestHeight = 48;
inline constexpr REFERENCE_TIME kDefaultFrameInterval = 400000; // 40 ms

// The source's settings, as a page or a test sets them.
struct ITestSourceControl : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetFrameInterval(REFERENCE_TIME interval) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameInterval(REFERENCE_TIME* interval) = 0;
    // 0: endless; otherwise the stream ends after this many samples.
    virtual HRESULT STDMETHODCALLTYPE SetSampleLimit(LONG samples) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDelivered(LONG* samples) = 0;
};
__CRT_UUID_DECL(ITestSourceControl, 0x40b7aa6d, 0xedb9, 0x48fe, 0x88, 0x28, 0xca, 0xb5, 0x48, 0x33, 0x17, 0x02)

// RGB32 kTestWidth x kTestHeight with the given frame interval.
void FillTestVideoType(CMediaType* type, REFERENCE_TIME interval);

class TestSource;

class TestSourceStream : public CSourceStream, public IKsPropertySet
{
public:
    TestSourceStream(HRESULT* phr, TestSource* filter);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT GetMediaType(CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

    // IKsPropertySet: the pin is a capture pin.
    STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData) override;
    STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData, DWORD* pcbReturned) override;
    STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

    volatile LONG delivered = 0;
    volatile LONG threadsCreated = 0;
    volatile LONG threadsDestroyed = 0;
    APTTYPE threadApartment = APTTYPE_CURRENT;
    // What OnThreadCreate answers, so a test can refuse the thread's start.
    HRESULT threadCreateResult = S_OK;

private:
    TestSource* source;
    LONG sampleNumber = 0;
};

class TestSource : public CSource, public ITestSourceControl
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    TestSource(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP SetFrameInterval(REFERENCE_TIME interval) override;
    STDMETHODIMP GetFrameInterval(REFERENCE_TIME* interval) override;
    STDMETHODIMP SetSampleLimit(LONG samples) override;
    STDMETHODIMP GetDelivered(LONG* samples) override;

    const AMOVIESETUP_FILTER* GetSetupData() override;

    TestSourceStream* stream = nullptr;
    volatile REFERENCE_TIME frameInterval = kDefaultFrameInterval;
    volatile LONG sampleLimit = 0;
};

class TestRenderer : public CBaseRenderer
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    TestRenderer(LPUNKNOWN outer, HRESULT* phr);
    ~TestRenderer();

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pSample) override;
    HRESULT OnStartStreaming() override;
    HRESULT OnStopStreaming() override;

    std::vector<REFERENCE_TIME> StartTimes();
    LONG StreamingStarts() const { return streamingStarts; }
    // Keeps every sample it renders, so the upstream allocator runs dry.
    void HoldSamples() { holding = true; }
    void ReleaseHeldSamples();
    LONG StreamingStops() const { return streamingStops; }

private:
    CCritSec recordLock;
    std::vector<REFERENCE_TIME> startTimes;
    std::vector<IMediaSample*> held;
    volatile bool holding = false;
    volatile LONG streamingStarts = 0;
    volatile LONG streamingStops = 0;
};

class TestPage : public CBasePropertyPage
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    explicit TestPage(LPUNKNOWN outer);
    ~TestPage();

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    bool keepDirty = false; // OnApplyChanges keeps the page dirty

private:
    ITestSourceControl* control = nullptr;
    bool filling = false;
};

extern const AMOVIESETUP_FILTER sudTestSource;
extern const AMOVIESETUP_FILTER sudTestRenderer;
