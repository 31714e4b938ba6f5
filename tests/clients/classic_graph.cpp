// classic_graph: a capture application of the classic kind. It builds its
// graph with Wine's capture graph builder, as such applications do: a
// preview (the builder puts a Smart Tee behind a camera without a preview
// pin) into a Sample Grabber and a Null Renderer, and a capture into the
// AVI Mux, whose file is written through a byte-stream sink.
//
//   classic_graph --device NAME [--preview] [--avi FILE] [--seconds S]
//
// Prints "RESULT preview=N first_ms=T stop_ms=T stop_hr=H avi_bytes=B". Exit codes:
// 0 done, 2 bad arguments, 3 no such device, 4 building the graph failed,
// 5 Stop did not return within 15 s (the process ends itself).
#include "tools/camgrab/Devices.h"
#include "tests/dshow/test_stream_sink.h"
#include "shared/ComScope.h"

#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

double NowMs()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Counts the preview samples and notes when the first one came.
class Counter final : public ISampleGrabberCB
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on main's stack, beyond the graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample*) override
    {
        if (count.fetch_add(1) == 0)
            firstMs.store(NowMs());
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }

    std::atomic<long> count{0};
    std::atomic<double> firstMs{0};
};

// The exit codes (see the top of the file).
constexpr int kDone = 0;
constexpr int kBadArguments = 2;
constexpr int kNoDevice = 3;
constexpr int kGraphFailed = 4;
constexpr int kStopHung = 5;

// A Stop that never returns hangs the application: report it and end.
DWORD WINAPI StopWatchdog(LPVOID event)
{
    if (WaitForSingleObject(static_cast<HANDLE>(event), 15000) == WAIT_OBJECT_0)
        return 0;
    std::printf("RESULT stop=hung\n");
    std::fflush(stdout);
    ExitProcess(kStopHung);
}

int Fail(const char* what, HRESULT hr, int code)
{
    std::fprintf(stderr, "classic_graph: %s failed (error %08lX)\n", what, static_cast<unsigned long>(hr));
    return code;
}

struct Options
{
    std::wstring device;
    std::wstring avi;
    bool preview = false;
    double seconds = 2;
};

// False when the arguments do not describe a run (an unknown one is named).
bool ParseArguments(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--preview")
            options.preview = true;
        else if (arg == L"--device" && i + 1 < argc)
            options.device = argv[++i];
        else if (arg == L"--avi" && i + 1 < argc)
            options.avi = argv[++i];
        else if (arg == L"--seconds" && i + 1 < argc)
            options.seconds = std::wcstod(argv[++i], nullptr);
        else {
            std::fprintf(stderr, "classic_graph: unknown argument %ls\n", arg.c_str());
            return false;
        }
    }
    return !options.device.empty() && (options.preview || !options.avi.empty());
}

// The application's graph: the camera in a filter graph that the capture
// graph builder works on, and what the capture branch writes into.
struct Graph
{
    ComPtr<IBaseFilter> camera;
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    TestStreamSink* sink = nullptr; // owned by sinkFilter
    ComPtr<IBaseFilter> sinkFilter;
    HRESULT built = S_OK; // the last RenderStream's answer
};

// The camera in a new graph with its builder; kDone or an exit code.
int CreateGraph(const std::wstring& device, Graph& g)
{
    if (OpenVideoDevice(device, g.camera) != S_OK || !g.camera)
        return kNoDevice;
    HRESULT hr;
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&g.graph))) ||
        FAILED(hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_PPV_ARGS(&g.builder))) ||
        FAILED(hr = g.builder->SetFiltergraph(g.graph.Get())) ||
        FAILED(hr = g.graph->AddFilter(g.camera.Get(), L"Camera")))
        return Fail("creating the graph", hr, kGraphFailed);
    return kDone;
}

// The capture branch into the AVI Mux and the sink that stands in for the
// file writer. Wine 8's builder has no SetOutputFileName, so the application
// adds both.
int AddCapture(Graph& g)
{
    HRESULT hr;
    ComPtr<IBaseFilter> mux;
    if (FAILED(hr = CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mux))) ||
        FAILED(hr = g.graph->AddFilter(mux.Get(), L"AVI Mux")))
        return Fail("adding the AVI Mux", hr, kGraphFailed);
    g.sink = new TestStreamSink(&hr);
    if (FAILED(hr) || FAILED(hr = g.sink->NonDelegatingQueryInterface(IID_PPV_ARGS(&g.sinkFilter))) ||
        FAILED(hr = g.graph->AddFilter(g.sinkFilter.Get(), L"File")))
        return Fail("adding the file sink", hr, kGraphFailed);
    // Wine 8's mux runs in full interleaving only (Run answers E_NOTIMPL otherwise).
    ComPtr<IConfigInterleaving> interleaving;
    if (FAILED(hr = mux.As(&interleaving)) || FAILED(hr = interleaving->put_Mode(INTERLEAVE_FULL)))
        return Fail("choosing full interleaving", hr, kGraphFailed);
    if (FAILED(hr = g.builder->RenderStream(nullptr, nullptr, mux.Get(), nullptr, g.sinkFilter.Get())))
        return Fail("connecting the mux to the file", hr, kGraphFailed);
    if (FAILED(
            hr = g.builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.camera.Get(), nullptr, mux.Get())))
        return Fail("RenderStream (capture)", hr, kGraphFailed);
    g.built = hr;
    return kDone;
}

// The preview branch: the Sample Grabber (counting into counter) and a Null
// Renderer.
int AddPreview(Graph& g, Counter& counter)
{
    HRESULT hr;
    ComPtr<IBaseFilter> grabber, renderer;
    ComPtr<ISampleGrabber> grab;
    if (FAILED(hr = CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber))) ||
        FAILED(hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer))) ||
        FAILED(hr = grabber.As(&grab)) || FAILED(hr = grab->SetCallback(&counter, 0)) ||
        FAILED(hr = g.graph->AddFilter(grabber.Get(), L"Grabber")) ||
        FAILED(hr = g.graph->AddFilter(renderer.Get(), L"Preview")))
        return Fail("adding the preview filters", hr, kGraphFailed);
    if (FAILED(hr = g.builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, g.camera.Get(), grabber.Get(),
                                            renderer.Get())))
        return Fail("RenderStream (preview)", hr, kGraphFailed);
    g.built = hr;
    return kDone;
}

// What the run measured.
struct RunFigures
{
    double startedMs = 0;
    double stopMs = 0;
    HRESULT stopResult = S_OK;
};

// Stops the graph under the watchdog; the time Stop took goes to stopMs.
HRESULT StopWatched(IMediaControl* control, double& stopMs)
{
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchdog = CreateThread(nullptr, 0, StopWatchdog, stopped, 0, nullptr);
    const double stopStart = NowMs();
    const HRESULT hr = control->Stop();
    stopMs = NowMs() - stopStart;
    SetEvent(stopped);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(stopped);
    return hr;
}

// Runs the graph for the given time, then stops it.
int RunThenStop(IGraphBuilder* graph, double seconds, const Counter& counter, RunFigures& figures)
{
    ComPtr<IMediaControl> control;
    HRESULT hr;
    if (FAILED(hr = graph->QueryInterface(IID_PPV_ARGS(&control))))
        return Fail("IMediaControl", hr, kGraphFailed);
    figures.startedMs = NowMs();
    if (FAILED(hr = control->Run()))
        return Fail("Run", hr, kGraphFailed);
    Sleep(static_cast<DWORD>(seconds * 1000));

    std::printf("stopping after %ld preview samples\n", counter.count.load());
    std::fflush(stdout);
    // Under Wine the graph's Stop now and then answers E_FAIL after a run
    // into the AVI Mux although every filter ends stopped and the file is
    // whole: reported (stop_hr), not counted as a failure; a Stop that
    // does not return is.
    figures.stopResult = StopWatched(control.Get(), figures.stopMs);
    return kDone;
}

// Writes what the sink received to the file; its size goes to bytesWritten.
int WriteAvi(TestStreamSink* sink, const std::wstring& path, size_t& bytesWritten)
{
    const std::vector<BYTE> bytes = sink->pin->Bytes();
    bytesWritten = bytes.size();
    int code = kDone;
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        code = Fail("writing the AVI file", E_FAIL, kGraphFailed);
    if (file)
        std::fclose(file);
    return code;
}

// Builds the graph the options ask for; kDone or an exit code.
int BuildGraph(const Options& options, Counter& counter, Graph& g)
{
    if (const int code = CreateGraph(options.device, g))
        return code;
    if (!options.avi.empty()) {
        if (const int code = AddCapture(g))
            return code;
    }
    if (options.preview) {
        if (const int code = AddPreview(g, counter))
            return code;
    }
    std::printf("built (%08lX)\n", static_cast<unsigned long>(g.built));
    std::fflush(stdout);
    return kDone;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options))
        return kBadArguments;
    const sharedvideo::ComScope com;
    if (FAILED(com.Result()))
        return kGraphFailed;

    Counter counter;
    int code = kDone;
    {
        Graph g;
        if (const int failed = BuildGraph(options, counter, g))
            return failed;
        RunFigures figures;
        if (const int failed = RunThenStop(g.graph.Get(), options.seconds, counter, figures))
            return failed;
        size_t aviBytes = 0;
        if (g.sink)
            code = WriteAvi(g.sink, options.avi, aviBytes);
        const double first = counter.firstMs.load();
        std::printf("RESULT preview=%ld first_ms=%.0f stop_ms=%.0f stop_hr=%08lX avi_bytes=%zu\n", counter.count.load(),
                    first > 0 ? first - figures.startedMs : -1.0, figures.stopMs,
                    static_cast<unsigned long>(figures.stopResult), aviBytes);
        std::fflush(stdout);
        // The graph is not released: after a run into Wine 8's AVI Mux its
        // release now and then spins in the heap (ntdll subheap_decommit under
        // FilterGraph_Release), which is no part of what this program checks.
        if (g.sink)
            ExitProcess(code);
    }
    return code;
}
