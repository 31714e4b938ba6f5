// pattern_feed: the writer side of the end-to-end tests without the feeder.
// One process runs one graph per block, pattern camera -> "SharedMem server",
// as a feeder channel does, and can change the format mid-run.
//
//   pattern_feed [--block NAME --format FORMAT]... [--seconds T] [--stop-file PATH]
//                [--switch-after S | --switch-file PATH] [--switch-format FORMAT]
//                [--figures-every S]
//                [--fps N] [--legacy-writer 1] [--watch-writes MS]
//
// FORMAT names a capability of the pattern camera, e.g. YUY2-1920x1080
// (patterncam/PatternFormats.cpp has the list), or gives its index.
//
// --fps runs the camera at N frames a second (with --format); --legacy-writer
// removes the frame record's tag once the blocks exist, so readers see a
// writer of the kind that published no record.
//
// --watch-writes prints each frame write the blocks show unfinished for at
// least MS milliseconds ("slow write ... from_us= to_us="), for cases that
// hold their clients' fallback pictures against the writer's stalls.
//
// The format changes to --switch-format S seconds after the start, or once
// PATH exists (for a case whose clients must be running first).
//
// Runs until T seconds have passed or PATH exists (default: until the process
// is ended); either way its graphs stop as a feeder's channel stops.
#include "patterncam/PatternFormats.h"
#include "shared/ISharedMemConfig.h"
#include "shared/VeltIds.h"
#include "tools/camgrab/ProcessFigures.h"
#include "tools/pattern_feed/WriteWatch.h"
#include "shared/GraphPins.h"
#include "shared/ComScope.h"

#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

using sharedvideo::FirstPin;

class Channel
{
public:
    Channel(std::wstring block, int format) : m_block(std::move(block)), m_format(format) {}

    static void SetFramesPerSecond(double fps) { s_fps = fps; }

    // Builds camera -> renderer in a new graph and runs it, renderer first.
    HRESULT Start()
    {
        HRESULT hr;
        if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_graph))) ||
            FAILED(hr =
                       CoCreateInstance(CLSID_PatternCamera, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_camera))) ||
            FAILED(hr = CoCreateInstance(CLSID_SharedMemRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&m_renderer))))
            return Report(L"creating the filters", hr);
        ComPtr<ISharedMemConfig> config;
        if (FAILED(hr = m_renderer.As(&config)))
            return Report(L"ISharedMemConfig", hr);
        BSTR name = SysAllocString(m_block.c_str());
        config->SetBlockName(name);
        SysFreeString(name);
        if (FAILED(hr = m_graph->AddFilter(m_camera.Get(), L"Camera")) ||
            FAILED(hr = m_graph->AddFilter(m_renderer.Get(), L"Renderer")))
            return Report(L"adding the filters", hr);
        ComPtr<IPin> out = FirstPin(m_camera.Get()), in = FirstPin(m_renderer.Get());
        if (!out || !in)
            return Report(L"finding the pins", E_FAIL);
        if (m_format >= 0 && FAILED(hr = SelectFormat(out.Get())))
            return Report(L"selecting the format", hr);
        if (FAILED(hr = m_graph->Connect(out.Get(), in.Get())))
            return Report(L"connecting", hr);
        if (FAILED(hr = m_renderer->Run(0)) || FAILED(hr = m_camera->Run(0)))
            return Report(L"running", hr);
        return S_OK;
    }

    void Stop()
    {
        if (m_camera)
            m_camera->Stop();
        if (m_renderer)
            m_renderer->Stop();
        if (m_graph) {
            m_graph->RemoveFilter(m_camera.Get());
            m_graph->RemoveFilter(m_renderer.Get());
        }
        m_camera.Reset();
        m_renderer.Reset();
        m_graph.Reset();
    }

    void SetFormat(int format) { m_format = format; }
    const std::wstring& Block() const { return m_block; }

private:
    HRESULT SelectFormat(IPin* pin)
    {
        ComPtr<IAMStreamConfig> config;
        HRESULT hr = pin->QueryInterface(IID_PPV_ARGS(&config));
        if (FAILED(hr))
            return hr;
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        if (FAILED(hr = config->GetStreamCaps(m_format, &type, reinterpret_cast<BYTE*>(&caps))))
            return hr;
        if (s_fps > 0 && type->pbFormat && type->cbFormat >= sizeof(VIDEOINFOHEADER))
            reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame =
                static_cast<REFERENCE_TIME>(10000000 / s_fps + 0.5); // 60: 166667, the camera's least
        hr = config->SetFormat(type);
        CoTaskMemFree(type->pbFormat);
        if (type->pUnk)
            type->pUnk->Release();
        CoTaskMemFree(type);
        return hr;
    }

    HRESULT Report(const wchar_t* what, HRESULT hr)
    {
        std::fprintf(stderr, "pattern_feed: %ls: %ls failed (error %08lX)\n", m_block.c_str(), what,
                     static_cast<unsigned long>(hr));
        return hr;
    }

    static inline double s_fps = 0;
    std::wstring m_block;
    int m_format;
    ComPtr<IGraphBuilder> m_graph;
    ComPtr<IBaseFilter> m_camera, m_renderer;
};

// Microseconds of the performance counter, the clock of camgrab's frame logs.
long long NowUs()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<long long>(static_cast<long double>(now.QuadPart) * 1000000 / frequency.QuadPart);
}

// Clears the tag of the block's frame record: readers then take the block
// for one from a writer that keeps no record. The renderer stamps the tag
// only when it opens the block, so it stays cleared while the graph runs.
bool RemoveFrameRecordTag(const std::wstring& block)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, block.c_str());
    if (!mapping && block.rfind(L"Global\\", 0) == 0)
        mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, block.c_str() + 7);
    if (!mapping)
        return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 16);
    if (view) {
        std::memset(view, 0, 4);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return view != nullptr;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<Channel> channels;
    double seconds = 0, switchAfter = 0, figuresEvery = 0, watchWritesMs = -1;
    int switchFormat = -1;
    bool legacyWriter = false;
    std::wstring block = L"Global\\SharedVideo";
    std::wstring stopFile, switchFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring arg = argv[i];
        if (arg == L"--block")
            block = argv[i + 1];
        else if (arg == L"--format" || arg == L"--switch-format") {
            const int format = patterncam::CapabilityFromArgument(argv[i + 1]);
            if (format < 0) {
                std::fprintf(stderr, "pattern_feed: no format %ls\n", argv[i + 1]);
                return 2;
            }
            if (arg == L"--format")
                channels.emplace_back(block, format);
            else
                switchFormat = format;
        } else if (arg == L"--seconds")
            seconds = std::wcstod(argv[i + 1], nullptr);
        else if (arg == L"--stop-file")
            stopFile = argv[i + 1];
        else if (arg == L"--switch-file")
            switchFile = argv[i + 1];
        else if (arg == L"--switch-after")
            switchAfter = std::wcstod(argv[i + 1], nullptr);
        else if (arg == L"--figures-every")
            figuresEvery = std::wcstod(argv[i + 1], nullptr);
        else if (arg == L"--fps")
            Channel::SetFramesPerSecond(std::wcstod(argv[i + 1], nullptr));
        else if (arg == L"--watch-writes")
            watchWritesMs = std::wcstod(argv[i + 1], nullptr);
        else if (arg == L"--legacy-writer")
            legacyWriter = std::wcstol(argv[i + 1], nullptr, 10) != 0;
        else {
            std::fprintf(stderr, "pattern_feed: unknown argument %ls\n", arg.c_str());
            return 2;
        }
    }
    if (channels.empty())
        channels.emplace_back(block, -1);
    const sharedvideo::ComScope com;
    if (FAILED(com.Result()))
        return 1;
    int code = 0;
    for (auto& channel : channels)
        if (FAILED(channel.Start()))
            code = 1;
    if (code == 0 && legacyWriter) {
        for (auto& channel : channels)
            if (!RemoveFrameRecordTag(channel.Block()))
                code = 1;
    }
    WriteWatch watch(watchWritesMs > 0 ? static_cast<uint64_t>(watchWritesMs * 1000) : 0);
    if (code == 0 && watchWritesMs >= 0) {
        std::vector<std::wstring> blocks;
        for (const auto& channel : channels)
            blocks.push_back(channel.Block());
        watch.Start(blocks);
    }
    if (code == 0) {
        std::printf("feeding %zu block(s)\n", channels.size());
        std::fflush(stdout);
        const DWORD start = GetTickCount();
        bool switched = false;
        double nextFigures = figuresEvery;
        for (;;) {
            Sleep(50);
            const double elapsed = (GetTickCount() - start) / 1000.0;
            if (figuresEvery > 0 && elapsed >= nextFigures) {
                PrintProcessFigures(elapsed);
                nextFigures += figuresEvery;
            }
            const bool switchDue = switchFile.empty()
                                       ? elapsed >= switchAfter
                                       : GetFileAttributesW(switchFile.c_str()) != INVALID_FILE_ATTRIBUTES;
            if (!switched && switchFormat >= 0 && switchDue) {
                switched = true;
                for (auto& channel : channels) {
                    channel.Stop();
                    channel.SetFormat(switchFormat);
                    if (FAILED(channel.Start()))
                        code = 1;
                }
                std::printf("format switched to %d at_us=%lld\n", switchFormat, NowUs());
                std::fflush(stdout);
            }
            if (seconds > 0 && elapsed >= seconds)
                break;
            if (!stopFile.empty() && GetFileAttributesW(stopFile.c_str()) != INVALID_FILE_ATTRIBUTES)
                break;
        }
    }
    watch.Stop();
    for (auto& channel : channels)
        channel.Stop();
    return code;
}
