// A client graph as capture applications build it: the camera, Wine's
// Sample Grabber recording every sample, and a Null Renderer.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamseltest {

// Milliseconds of the performance counter, for arrival times of samples.
double NowMs();

class SampleRecorder;

// What each sample held, for frames that fill every byte with one value.
struct FrameSummary
{
    uint8_t first = 0;
    uint8_t last = 0;
    bool uniform = false; // every byte equal to the first
};

class CaptureGraph
{
public:
    CaptureGraph();
    ~CaptureGraph();

    // Adds the camera and connects it; S_OK or the failing call's error.
    HRESULT Build(IBaseFilter* camera, const AM_MEDIA_TYPE* type = nullptr);
    HRESULT Run();
    HRESULT Pause();
    HRESULT Stop();

    // Waits until `count` more samples have arrived (false on timeout).
    bool WaitForSamples(size_t count, DWORD timeoutMs = 10000);
    size_t SampleCount() const;
    std::vector<uint8_t> LastFrame() const;
    std::vector<FrameSummary> Summaries() const; // one per sample
    // Arrival times in performance-counter milliseconds, one per sample.
    std::vector<double> ArrivalTimes() const;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> SampleTimes() const;
    AM_MEDIA_TYPE ConnectionType(); // caller frees the format with CoTaskMemFree

    IGraphBuilder* Graph() { return m_graph.Get(); }

private:
    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IBaseFilter> m_grabber;
    Microsoft::WRL::ComPtr<IBaseFilter> m_renderer;
    Microsoft::WRL::ComPtr<IPin> m_cameraPin;
    SampleRecorder* m_recorder = nullptr;
};

// Creates the filter class `clsid` from the module at `dllPath` without
// registration, as COM would after finding the module.
HRESULT CreateFromModule(const std::wstring& dllPath, const CLSID& clsid, REFIID riid, void** object);

// The folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();

} // namespace tamseltest
