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

int Fail(const char* what, HRESULT hr, int code)
{
    std::fprintf(stderr, "classic_graph: %s failed (error %08lX)\n", what, static_cast<unsigned long>(hr));
    return code;
}

// A Stop that never returns hangs the application: report it and end.
DWORD WINAPI StopWatchdog(LPVOID event)
{
    if (WaitForSingleObject(static_cast<HANDLE>(event), 15000) == WAIT_OBJECT_0)
        return 0;
    std::printf("RESULT stop=hung\n");
    std::fflush(stdout);
    ExitProcess(5);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring device, avi;
    bool preview = false;
    double seconds = 2;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--preview")
            preview = true;
        else if (arg == L"--device" && i + 1 < argc)
            device = argv[++i];
        else if (arg == L"--avi" && i + 1 < argc)
            avi = argv[++i];
        else if (arg == L"--seconds" && i + 1 < argc)
            seconds = std::wcstod(argv[++i], nullptr);
        else {
            std::fprintf(stderr, "classic_graph: unknown argument %ls\n", arg.c_str());
            return 2;
        }
    }
    if (device.empty() || (!preview && avi.empty()))
        return 2;
    const sharedvideo::ComScope com;
    if (FAILED(com.Result()))
        return 4;

    int code = 0;
    Counter counter;
    {
        ComPtr<IBaseFilter> camera;
        if (OpenVideoDevice(device, camera) != S_OK || !camera)
            return 3;
        ComPtr<IGraphBuilder> graph;
        ComPtr<ICaptureGraphBuilder2> builder;
        HRESULT hr;
        if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph))) ||
            FAILED(hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&builder))) ||
            FAILED(hr = builder->SetFiltergraph(graph.Get())) || FAILED(hr = graph->AddFilter(camera.Get(), L"Camera")))
            return Fail("creating the graph", hr, 4);

        HRESULT built = S_OK;
        TestStreamSink* sink = nullptr;
        ComPtr<IBaseFilter> sinkFilter;
        if (!avi.empty()) {
            // The mux and the sink that stands in for the file writer. Wine 8's
            // builder has no SetOutputFileName, so the application adds both.
            ComPtr<IBaseFilter> mux;
            if (FAILED(hr = CoCreateInstance(CLSID_AviDest, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mux))) ||
                FAILED(hr = graph->AddFilter(mux.Get(), L"AVI Mux")))
                return Fail("adding the AVI Mux", hr, 4);
            sink = new TestStreamSink(&hr);
            if (FAILED(hr) || FAILED(hr = sink->NonDelegatingQueryInterface(IID_PPV_ARGS(&sinkFilter))) ||
                FAILED(hr = graph->AddFilter(sinkFilter.Get(), L"File")))
                return Fail("adding the file sink", hr, 4);
            // Wine 8's mux runs in full interleaving only (Run answers E_NOTIMPL otherwise).
            ComPtr<IConfigInterleaving> interleaving;
            if (FAILED(hr = mux.As(&interleaving)) || FAILED(hr = interleaving->put_Mode(INTERLEAVE_FULL)))
                return Fail("choosing full interleaving", hr, 4);
            if (FAILED(hr = builder->RenderStream(nullptr, nullptr, mux.Get(), nullptr, sinkFilter.Get())))
                return Fail("connecting the mux to the file", hr, 4);
            if (FAILED(hr = builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, camera.Get(), nullptr,
                                                  mux.Get())))
                return Fail("RenderStream (capture)", hr, 4);
            built = hr;
        }
        if (preview) {
            ComPtr<IBaseFilter> grabber, renderer;
            ComPtr<ISampleGrabber> grab;
            if (FAILED(hr = CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber))) ||
                FAILED(hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer))) ||
                FAILED(hr = grabber.As(&grab)) || FAILED(hr = grab->SetCallback(&counter, 0)) ||
                FAILED(hr = graph->AddFilter(grabber.Get(), L"Grabber")) ||
                FAILED(hr = graph->AddFilter(renderer.Get(), L"Preview")))
                return Fail("adding the preview filters", hr, 4);
            if (FAILED(hr = builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, camera.Get(), grabber.Get(),
                                                  renderer.Get())))
                return Fail("RenderStream (preview)", hr, 4);
            built = hr;
        }
        std::printf("built (%08lX)\n", static_cast<unsigned long>(built));
        std::fflush(stdout);

        ComPtr<IMediaControl> control;
        if (FAILED(hr = graph.As(&control)))
            return Fail("IMediaControl", hr, 4);
        const double started = NowMs();
        if (FAILED(hr = control->Run()))
            return Fail("Run", hr, 4);
        Sleep(static_cast<DWORD>(seconds * 1000));

        std::printf("stopping after %ld preview samples\n", counter.count.load());
        std::fflush(stdout);
        HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE watchdog = CreateThread(nullptr, 0, StopWatchdog, stopped, 0, nullptr);
        const double stopStart = NowMs();
        hr = control->Stop();
        const double stopMs = NowMs() - stopStart;
        SetEvent(stopped);
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
        CloseHandle(stopped);
        // Under Wine the graph's Stop now and then answers E_FAIL after a run
        // into the AVI Mux although every filter ends stopped and the file is
        // whole: reported (stop_hr), not counted as a failure; a Stop that
        // does not return is.
        const HRESULT stopResult = hr;

        size_t aviBytes = 0;
        if (sink) {
            const std::vector<BYTE> bytes = sink->pin->Bytes();
            aviBytes = bytes.size();
            FILE* file = _wfopen(avi.c_str(), L"wb");
            if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
                code = Fail("writing the AVI file", E_FAIL, 4);
            if (file)
                std::fclose(file);
        }
        const double first = counter.firstMs.load();
        std::printf("RESULT preview=%ld first_ms=%.0f stop_ms=%.0f stop_hr=%08lX avi_bytes=%zu\n", counter.count.load(),
                    first > 0 ? first - started : -1.0, stopMs, static_cast<unsigned long>(stopResult), aviBytes);
        std::fflush(stdout);
        // The graph is not released: after a run into Wine 8's AVI Mux its
        // release now and then spins in the heap (ntdll subheap_decommit under
        // FilterGraph_Release), which is no part of what this program checks.
        if (sink)
            ExitProcess(code);
    }
    return code;
}
