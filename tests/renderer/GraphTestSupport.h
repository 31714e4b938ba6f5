// Helpers for tests that build pattern camera -> renderer graphs and read the
// blocks the renderer writes, the way a virtual camera does.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shared/BlockName.h"
#include "shared/ISharedMemConfig.h"
#include "patterncam/PatternCamIds.h"
#include "patterncam/PatternFrame.h"
#include "renderer/RendererIds.h"
#include "shared/FrameRecord.h"
#include "shared/SharedVideoHeader.h"
#include "tests/support/ComTest.h"
#include "shared/GraphPins.h"

namespace graphtest {

using Microsoft::WRL::ComPtr;

inline std::wstring UniqueBlockName(const wchar_t* stem)
{
    static int counter = 0;
    return std::wstring(L"Global\\") + stem + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(++counter);
}

using sharedvideo::FirstPin;

template <typename T>
ComPtr<T> Create(REFCLSID clsid)
{
    ComPtr<T> object;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(T),
                     reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

// Waits (polling) until `done` holds; the deadline only guards against hangs.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A block opened the way readers open it: by name, with the retry without
// "Global\", read access for the header and full access for streaming.
class BlockReader
{
public:
    explicit BlockReader(const std::wstring& name)
    {
        m_mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
        if (!m_mapping) {
            if (const auto local = sharedvideo::LocalNameOf(name))
                m_mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, local->data());
        }
        if (!m_mapping)
            return;
        auto* head =
            static_cast<const uint8_t*>(MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, sharedvideo::kFormatViewSize));
        if (!head)
            return;
        std::memcpy(&m_header, head, sizeof m_header);
        UnmapViewOfFile(head);
        m_bytes = sharedvideo::kFrameOffset + m_header.frameSize;
        m_view = static_cast<const uint8_t*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, m_bytes));
    }
    ~BlockReader()
    {
        if (m_view)
            UnmapViewOfFile(m_view);
        if (m_mapping)
            CloseHandle(m_mapping);
    }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    bool IsOpen() const { return m_view != nullptr; }
    const SharedVideoHeader& Header() const { return m_header; }
    const uint8_t* Frame() const { return m_view + sharedvideo::kFrameOffset; }
    // The live frame record at the block's start.
    const SharedFrameRecord& Record() const { return *sharedvideo::FrameRecordOf(m_view); }
    std::vector<uint8_t> FrameCopy() const { return std::vector<uint8_t>(Frame(), Frame() + m_header.frameSize); }
    // The frame's stamp when it decodes as one whole frame.
    std::optional<patterncam::Stamp> ValidStamp() const
    {
        const auto frame = FrameCopy();
        const auto decoded =
            patterncam::Decode(frame.data(), frame.size(), m_header.subtype.Data1, m_header.width, m_header.height);
        return decoded.state == patterncam::FrameState::Valid ? decoded.first : std::nullopt;
    }

private:
    HANDLE m_mapping = nullptr;
    const uint8_t* m_view = nullptr;
    size_t m_bytes = 0;
    SharedVideoHeader m_header{};
};

// One channel as the feeder builds it: pattern camera and renderer in a
// graph of their own, connected by intelligent connect.
struct Chain
{
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> camera;
    ComPtr<IBaseFilter> renderer;
    ComPtr<ISharedMemConfig> config;

    // Creates the filters, names the block and selects capability `index`.
    HRESULT Build(const std::wstring& blockName, int capabilityIndex)
    {
        graph = Create<IGraphBuilder>(CLSID_FilterGraph);
        camera = Create<IBaseFilter>(CLSID_PatternCamera);
        renderer = Create<IBaseFilter>(CLSID_SharedMemRenderer);
        if (!graph || !camera || !renderer)
            return E_NOINTERFACE;
        HRESULT hr = renderer.As(&config);
        if (FAILED(hr) || FAILED(hr = config->SetBlockName(blockName.c_str())))
            return hr;
        ComPtr<IPin> out = FirstPin(camera.Get());
        ComPtr<IAMStreamConfig> streamConfig;
        if (!out || FAILED(hr = out.As(&streamConfig)))
            return E_NOINTERFACE;
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (FAILED(hr = streamConfig->GetStreamCaps(capabilityIndex, &type, reinterpret_cast<BYTE*>(&caps))))
            return hr;
        hr = streamConfig->SetFormat(type);
        if (type->pbFormat)
            CoTaskMemFree(type->pbFormat);
        CoTaskMemFree(type);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = graph->AddFilter(camera.Get(), L"Camera")) ||
            FAILED(hr = graph->AddFilter(renderer.Get(), L"Renderer")))
            return hr;
        ComPtr<IPin> in = FirstPin(renderer.Get());
        return in ? graph->Connect(out.Get(), in.Get()) : E_NOINTERFACE;
    }
    // Runs renderer then camera directly, as the feeder does.
    HRESULT Run()
    {
        HRESULT hr = renderer->Run(0);
        return FAILED(hr) ? hr : camera->Run(0);
    }
    void Stop()
    {
        if (camera)
            camera->Stop();
        if (renderer)
            renderer->Stop();
    }
    ~Chain() { Stop(); }
};

} // namespace graphtest
