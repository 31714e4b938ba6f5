/*
 * Builds and drives a DirectShow graph of camera, sample grabber and null renderer, and records
 * what passes through it. Build has to come first: Run, Pause and Stop go through the media
 * control it obtains and return E_UNEXPECTED without one. While the graph streams, the grabber
 * calls the recorder, which stores each sample's bytes, summary, arrival and time stamps under one
 * mutex. The accessors take the same mutex and return copies, so a test can look at them while
 * samples still arrive. The free functions at the end create a COM object straight from a DLL and
 * find the program's folder.
 */
#include "tests/camera/CaptureGraph.h"
#include "shared/GraphPins.h"

#include <algorithm>
#include <mutex>

using Microsoft::WRL::ComPtr;

namespace tamseltest {

double NowMs()
{
    // The counter's frequency is fixed while the system runs, so it is queried once, on the first
    // call.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // With 25000000 ticks at 10000000 per second this gives 2500.0 ms; the factor 1000.0 makes the
    // arithmetic floating point, so fractions of a millisecond survive.
    return static_cast<double>(c.QuadPart) * 1000.0 / frequency;
}

namespace {

const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

using sharedvideo::FirstPin;

FrameSummary Summarise(const std::vector<uint8_t>& frame)
{
    FrameSummary summary;
    // An empty frame keeps the defaults, so it counts as not uniform; front() and back() below
    // need at least one byte.
    if (frame.empty())
        return summary;
    summary.first = frame.front();
    summary.last = frame.back();
    summary.uniform = std::all_of(frame.begin(), frame.end(), [&](uint8_t b) { return b == frame.front(); });
    return summary;
}

} // namespace

// Reference-counted callback object that deletes itself at the last Release, so it must live on
// the heap. Its data members are public, and whoever reads them from outside must hold m_mutex.
class SampleRecorder final : public ISampleGrabberCB
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&m_refs); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&m_refs);
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP SampleCB(double, IMediaSample* sample) override
    {
        // Taken before the lock and the copy, so that neither adds to the measured arrival time.
        const double now = NowMs();
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const long length = sample->GetActualDataLength();
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // A sample without data empties m_last instead of leaving the previous frame there. It
            // still adds one entry to each of the three lists, so index i means the same sample in
            // all of them.
            if (data && length > 0)
                m_last.assign(data, data + length);
            else
                m_last.clear();
            m_summaries.push_back(Summarise(m_last));
            m_arrivals.push_back(now);
            m_times.emplace_back(start, stop);
        }
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }

    mutable std::mutex m_mutex;
    std::vector<uint8_t> m_last;
    std::vector<FrameSummary> m_summaries;
    std::vector<double> m_arrivals;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> m_times;

private:
    // The first reference belongs to the code that called new; CaptureGraph gives it back in its
    // destructor.
    LONG m_refs = 1;
};

CaptureGraph::CaptureGraph() : m_recorder(new SampleRecorder) {}

CaptureGraph::~CaptureGraph()
{
    // Streaming has to end before the filters and the recorder are let go. The control is null
    // when Build was never called or could not create the graph.
    if (m_control)
        m_control->Stop();
    m_control.Reset();
    m_cameraPin.Reset();
    m_renderer.Reset();
    m_grabber.Reset();
    m_graph.Reset();
    m_recorder->Release();
}

// Adds all filters before connecting, since pins can only be connected inside a graph. With a null
// type the grabber is given no restriction, and the camera and the grabber agree on a type between
// themselves.
HRESULT CaptureGraph::Build(IBaseFilter* camera, const AM_MEDIA_TYPE* type)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph));
    if (FAILED(hr))
        return hr;
    m_graph.As(&m_control);
    hr = CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_grabber));
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_renderer));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_graph->AddFilter(camera, L"Camera")) ||
        FAILED(hr = m_graph->AddFilter(m_grabber.Get(), L"Grabber")) ||
        FAILED(hr = m_graph->AddFilter(m_renderer.Get(), L"Renderer")))
        return hr;

    ComPtr<ISampleGrabber> grab;
    if (FAILED(hr = m_grabber.As(&grab)))
        return hr;
    grab->SetOneShot(FALSE);
    grab->SetBufferSamples(FALSE);
    // The 0 selects SampleCB, which hands over the sample with its time stamps; BufferCB would get
    // only bytes and one time, and is never called.
    grab->SetCallback(m_recorder, 0);

    m_cameraPin = FirstPin(camera, PINDIR_OUTPUT);
    ComPtr<IPin> grabIn = FirstPin(m_grabber.Get(), PINDIR_INPUT);
    ComPtr<IPin> grabOut = FirstPin(m_grabber.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> rendererIn = FirstPin(m_renderer.Get(), PINDIR_INPUT);
    if (!m_cameraPin || !grabIn || !grabOut || !rendererIn)
        return E_NOINTERFACE;
    // The grabber accepts only the wanted type, as capture applications ask for one.
    if (type)
        grab->SetMediaType(const_cast<AM_MEDIA_TYPE*>(type));
    // ConnectDirect puts no converter between the pins, so the recorded bytes are those the camera
    // delivered; a type that does not suit both sides fails here.
    if (FAILED(hr = m_graph->ConnectDirect(m_cameraPin.Get(), grabIn.Get(), nullptr)))
        return hr;
    if (FAILED(hr = m_graph->ConnectDirect(grabOut.Get(), rendererIn.Get(), nullptr)))
        return hr;
    // No reference clock: samples are rendered as they come, so what is
    // measured is the camera's own pacing.
    ComPtr<IMediaFilter> mediaFilter;
    if (SUCCEEDED(m_graph.As(&mediaFilter)))
        mediaFilter->SetSyncSource(nullptr);
    return S_OK;
}

namespace {
// S_FALSE only says that the renderer has not prerolled yet.
HRESULT Settled(HRESULT hr)
{
    return FAILED(hr) ? hr : S_OK;
}
} // namespace

HRESULT CaptureGraph::Run()
{
    return m_control ? Settled(m_control->Run()) : E_UNEXPECTED;
}
HRESULT CaptureGraph::Pause()
{
    return m_control ? Settled(m_control->Pause()) : E_UNEXPECTED;
}
HRESULT CaptureGraph::Stop()
{
    return m_control ? Settled(m_control->Stop()) : E_UNEXPECTED;
}

bool CaptureGraph::WaitForSamples(size_t count, DWORD timeoutMs)
{
    // Counts from the moment of the call: with 10 samples recorded and a count of 3, the target is
    // 13.
    const size_t target = SampleCount() + count;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (SampleCount() < target) {
        // Looked at only while samples are lacking, so a count of 0 succeeds even with a timeout
        // of 0.
        if (GetTickCount64() > end)
            return false;
        Sleep(5);
    }
    return true;
}

size_t CaptureGraph::SampleCount() const
{
    std::lock_guard<std::mutex> lock(m_recorder->m_mutex);
    return m_recorder->m_arrivals.size();
}

std::vector<FrameSummary> CaptureGraph::Summaries() const
{
    std::lock_guard<std::mutex> lock(m_recorder->m_mutex);
    return m_recorder->m_summaries;
}

std::vector<uint8_t> CaptureGraph::LastFrame() const
{
    std::lock_guard<std::mutex> lock(m_recorder->m_mutex);
    return m_recorder->m_last;
}

std::vector<double> CaptureGraph::ArrivalTimes() const
{
    std::lock_guard<std::mutex> lock(m_recorder->m_mutex);
    return m_recorder->m_arrivals;
}

std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> CaptureGraph::SampleTimes() const
{
    std::lock_guard<std::mutex> lock(m_recorder->m_mutex);
    return m_recorder->m_times;
}

// Before Build has found the camera pin this returns a zeroed type, which has no format block to
// free.
AM_MEDIA_TYPE CaptureGraph::ConnectionType()
{
    AM_MEDIA_TYPE type{};
    if (m_cameraPin)
        m_cameraPin->ConnectionMediaType(&type);
    return type;
}

HRESULT CreateFromModule(const std::wstring& dllPath, const CLSID& clsid, REFIID riid, void** object)
{
    HMODULE module = LoadLibraryW(dllPath.c_str()); // stays loaded for the process
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!get)
        return E_NOINTERFACE;
    ComPtr<IClassFactory> factory;
    HRESULT hr = get(clsid, IID_PPV_ARGS(&factory));
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(nullptr, riid, object);
}

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // For C:\t\a.exe the last separator is at index 4, so 5 characters remain: C:\t\. Without a
    // separator npos + 1 wraps to 0 and the result is empty.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder;
}

} // namespace tamseltest
