// Figures of the renderer: per-frame write cost by input kind, and how old a
// frame is when a reader first sees it in the block.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/FrameLayout.h"
#include "shared/ISharedMemConfig.h"
#include "patterncam/PatternCamIds.h"
#include "patterncam/PatternFormats.h"
#include "patterncam/PatternFrame.h"
#include "renderer/RendererIds.h"
#include "renderer/SharedBlockWriter.h"
#include "shared/GraphPins.h"

using Microsoft::WRL::ComPtr;

namespace {

double Seconds()
{
    // The counter's frequency is fixed while the system runs, so it is read once. The result
    // counts from an arbitrary point, and only differences between two calls mean anything.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct InputCase
{
    const char* name;
    GUID subtype;
    // A negative height marks an RGB picture stored from the top row down.
    LONG width, height;
    WORD bitCount;
    DWORD compression;
    // The part of the buffer that holds the picture; left empty where the whole buffer is the
    // picture.
    RECT target;
};

void BenchCopies()
{
    const GUID nv12 = MEDIASUBTYPE_NV12;
    const InputCase cases[] = {
        {"RGB24 640x480 bottom-up (one copy)", MEDIASUBTYPE_RGB24, 640, 480, 24, BI_RGB, {}},
        {"RGB24 640x-480 top-down (rows turned)", MEDIASUBTYPE_RGB24, 640, -480, 24, BI_RGB, {}},
        {"RGB32 704x480 buffer, 640 picture (unpadded)", MEDIASUBTYPE_RGB32, 704, 480, 32, BI_RGB, {0, 0, 640, 480}},
        {"YUY2 1920x1080", MEDIASUBTYPE_YUY2, 1920, 1080, 16, 0x32595559, {}},
        {"NV12 1920x1080", nv12, 1920, 1080, 12, 0x3231564E, {}},
    };
    std::printf("Write cost per frame (copy into a mapped block):\n");
    for (const auto& c : cases) {
        VIDEOINFOHEADER info{};
        info.rcTarget = c.target;
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bitCount, c.compression};
        // The format pointer refers to the local info above, so the type is good only within this
        // round and its format must not be freed.
        AM_MEDIA_TYPE type{MEDIATYPE_Video, c.subtype,   TRUE,
                           FALSE,           0,           FORMAT_VideoInfo,
                           nullptr,         sizeof info, reinterpret_cast<BYTE*>(&info)};
        sharedmem::FrameLayout layout;
        // An input that is refused here, or whose block cannot be opened below, is left out of the
        // table without a message.
        if (FAILED(sharedmem::DescribeVideoInput(&type, &layout)))
            continue;
        sharedmem::SharedBlockWriter block;
        if (FAILED(block.Open(L"VeltRendererBench" + std::to_wstring(GetCurrentProcessId()),
                              sharedmem::HeaderFor(layout))))
            continue;
        // Filling the buffer touches its pages before the clock starts, so their first use is not
        // charged to the copy.
        std::vector<uint8_t> sample(layout.sampleBytes, 0x5A);
        const int rounds = 200;
        const double start = Seconds();
        for (int i = 0; i < rounds; ++i)
            sharedmem::CopyFrame(layout, sample.data(), block.Frame());
        const double perFrame = (Seconds() - start) / rounds;
        // The rate counts bytes of the written frame, not of the input sample, in units of
        // 1000000: a frameSize of 921600 copied in 0.1 ms prints 9216 MB/s.
        std::printf("  %-48s %8.3f ms  %8.0f MB/s\n", c.name, perFrame * 1000.0, layout.frameSize / perFrame / 1e6);
    }
}

// An object straight from its module file, so no registration is needed.
ComPtr<IBaseFilter> CreateFromModule(const wchar_t* path, REFCLSID clsid)
{
    // The module stays loaded, because the filter returned runs code from it.
    HMODULE module = LoadLibraryW(path);
    if (!module)
        return nullptr;
    auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<IClassFactory> factory;
    ComPtr<IBaseFilter> filter;
    // The result of CreateInstance needs no check: on failure the filter stays null, and the
    // caller tests for that.
    if (getClassObject && SUCCEEDED(getClassObject(clsid, IID_PPV_ARGS(&factory))))
        factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter));
    return filter;
}

using sharedvideo::FirstPin;

void BenchFrameAge(int capabilityIndex, double seconds)
{
    const patterncam::Capability& capability = patterncam::CapabilityAt(capabilityIndex);
    ComPtr<IGraphBuilder> graph;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    ComPtr<IBaseFilter> camera = CreateFromModule(PATTERNCAM_DLL_PATH, CLSID_PatternCamera);
    ComPtr<IBaseFilter> renderer = CreateFromModule(RENDERER_DLL_PATH, CLSID_SharedMemRenderer);
    ComPtr<ISharedMemConfig> config;
    ComPtr<IAMStreamConfig> streamConfig;
    if (!graph || !camera || !renderer || FAILED(renderer.As(&config)) ||
        FAILED(FirstPin(camera.Get()).As(&streamConfig))) {
        std::printf("  cannot build the chain\n");
        return;
    }
    // Process id and capability together give each chain a block name of its own.
    const std::wstring name =
        L"VeltRendererBenchAge" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(capabilityIndex);
    // The name has to be set before the chain runs, since the reader below opens the block by it.
    config->SetBlockName(name.c_str());
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    streamConfig->GetStreamCaps(capabilityIndex, &type, reinterpret_cast<BYTE*>(&caps));
    // Fixes the camera's format before connecting, so that the connection is made with the
    // capability being measured.
    streamConfig->SetFormat(type);
    // The caller owns the type from GetStreamCaps. Its format block goes first, as the pointer to
    // it lies inside the type.
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);
    graph->AddFilter(camera.Get(), L"Camera");
    graph->AddFilter(renderer.Get(), L"Renderer");
    // The renderer is started before the camera, so it is already running when the first frame
    // arrives.
    if (FAILED(graph->Connect(FirstPin(camera.Get()).Get(), FirstPin(renderer.Get()).Get())) ||
        FAILED(renderer->Run(0)) || FAILED(camera->Run(0))) {
        std::printf("  cannot run the chain\n");
        return;
    }

    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    const size_t bytes = 48 + patterncam::FrameBytes(capability);
    auto* view = mapping ? static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, bytes)) : nullptr;
    std::vector<double> ages;
    long torn = 0, reads = 0;
    // A number no early frame has, so that a first frame numbered 0 still counts as new.
    uint32_t lastNumber = UINT32_MAX;
    const double end = Seconds() + seconds;
    // Without a view the loop is skipped, and the case ends with the message that no frames were
    // seen.
    while (view && Seconds() < end) {
        const auto decoded = patterncam::DecodeBlock(view, bytes);
        ++reads;
        if (decoded.state == patterncam::FrameState::Torn)
            ++torn; // read while the renderer was writing that frame
        // Polling meets the same frame many times; its age is taken once, when its number first
        // differs from the last one seen.
        if (decoded.state == patterncam::FrameState::Valid && decoded.first->frameNumber != lastNumber) {
            lastNumber = decoded.first->frameNumber;
            ages.push_back(patterncam::AgeMilliseconds(*decoded.first));
        }
        // Gives up the rest of the time slice without a fixed pause, as a longer sleep would add
        // to the ages measured.
        Sleep(0);
    }
    camera->Stop();
    renderer->Stop();
    if (view)
        UnmapViewOfFile(view);
    if (mapping)
        CloseHandle(mapping);
    // Has to come before the figures, which read the first, middle and last element.
    if (ages.empty()) {
        std::printf("  %dx%d: no frames seen\n", capability.width, capability.height);
        return;
    }
    // Sorted, the ends are the minimum and maximum. The median is the element at half the count:
    // of 4 ages it is the third smallest.
    std::sort(ages.begin(), ages.end());
    // The frame rate divides by the seconds asked for. Torn reads are counted against all polls,
    // repeated looks at one frame included.
    std::printf("  %5dx%-5d %-5s frames %4zu (%.1f/s)  age at first sight: min %.2f  median %.2f  max %.2f ms  torn "
                "reads %ld of %ld\n",
                capability.width, capability.height,
                capability.layout == patterncam::PixelLayout::Nv12   ? "NV12"
                : capability.layout == patterncam::PixelLayout::Yuy2 ? "YUY2"
                                                                     : "RGB",
                ages.size(), ages.size() / seconds, ages.front(), ages[ages.size() / 2], ages.back(), torn, reads);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    BenchCopies();
    std::printf("Pattern camera -> renderer -> block, read by polling (%.0f s each):\n", seconds);
    for (int i = 0; i < patterncam::CapabilityCount(); ++i)
        BenchFrameAge(i, seconds);
    // The COM pointers are locals of the functions above, so they are all released by now, as they
    // must be before this call.
    CoUninitialize();
    return 0;
}
