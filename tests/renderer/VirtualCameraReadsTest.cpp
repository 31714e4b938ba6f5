// End to end inside one process: pattern camera -> renderer -> block ->
// virtual camera (Tamsel, channel 7) -> a catching renderer. The virtual
// camera delivers the very frames the pattern camera stamped.
#include "tests/renderer/GraphTestSupport.h"

#include "dshow/kit.h"

#include <mutex>
#include <uuids.h>
#include <vfwmsgs.h>

// The kit's module code wants a template table; this program serves nothing.
CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;

namespace {

using namespace graphtest;

// Keeps a copy of the last sample it was given.
class FrameCatcher : public CBaseRenderer
{
public:
    explicit FrameCatcher(HRESULT* phr) : CBaseRenderer(GUID_NULL, L"Frame catcher", nullptr, phr) {}

    HRESULT CheckMediaType(const CMediaType* type) override
    {
        return IsEqualGUID(*type->Type(), MEDIATYPE_Video) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DoRenderSample(IMediaSample* sample) override
    {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)))
            return S_OK;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_last.assign(data, data + sample->GetActualDataLength());
        ++m_count;
        return S_OK;
    }
    std::vector<uint8_t> Last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }

private:
    std::mutex m_mutex;
    std::vector<uint8_t> m_last;
    int m_count = 0;
};

// Creates a COM object straight from a module file, without registration.
class ModuleObject
{
public:
    ModuleObject(const wchar_t* path, REFCLSID clsid)
    {
        m_module = LoadLibraryW(path);
        if (!m_module)
            return;
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
        ComPtr<IClassFactory> factory;
        if (getClassObject && SUCCEEDED(getClassObject(clsid, IID_PPV_ARGS(&factory))))
            factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter));
    }
    ~ModuleObject()
    {
        filter.Reset();
        // The module stays loaded: COM objects of the graph may still hold it.
    }
    ComPtr<IBaseFilter> filter;

private:
    HMODULE m_module = nullptr;
};

class VirtualCameraReads : public ComTest
{};

TEST_F(VirtualCameraReads, WhatTheRendererWrites)
{
    const std::wstring name = UniqueBlockName(L"VeltVirtualCameraReads");
    Chain feed;
    ASSERT_EQ(feed.Build(name, 0), S_OK); // 640 x 480 RGB24
    ASSERT_EQ(feed.Run(), S_OK);

    ModuleObject tamsel(TAMSEL_CH7_PATH, CLSID_TamselChannel7);
    ASSERT_TRUE(tamsel.filter) << "the virtual camera module of channel 7 loads";
    ComPtr<ISharedMemConfig> cameraConfig;
    ASSERT_EQ(tamsel.filter.As(&cameraConfig), S_OK);
    ASSERT_EQ(cameraConfig->SetBlockName(name.c_str()), S_OK);

    HRESULT hr = S_OK;
    auto* catcher = new FrameCatcher(&hr);
    ComPtr<IBaseFilter> catcherFilter;
    ASSERT_EQ(catcher->NonDelegatingQueryInterface(IID_PPV_ARGS(&catcherFilter)), S_OK);

    auto graph = Create<IGraphBuilder>(CLSID_FilterGraph);
    ASSERT_TRUE(graph);
    ASSERT_EQ(graph->AddFilter(tamsel.filter.Get(), L"Virtual camera"), S_OK);
    ASSERT_EQ(graph->AddFilter(catcherFilter.Get(), L"Catcher"), S_OK);
    ASSERT_EQ(graph->Connect(FirstPin(tamsel.filter.Get()).Get(), FirstPin(catcherFilter.Get()).Get()), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));

    const uint32_t frameBytes = 640 * 480 * 3;
    std::optional<patterncam::Stamp> first, later;
    auto caught = [&]() -> std::optional<patterncam::Stamp> {
        const auto frame = catcher->Last();
        if (frame.size() != frameBytes)
            return std::nullopt;
        const auto decoded = patterncam::Decode(frame.data(), frame.size(), MEDIASUBTYPE_RGB24.Data1, 640, 480);
        return decoded.state == patterncam::FrameState::Valid ? decoded.first : std::nullopt;
    };
    EXPECT_TRUE(WaitFor([&] { return (first = caught()).has_value(); })) << "a client receives the pattern's frames";
    EXPECT_TRUE(WaitFor([&] {
        later = caught();
        return first && later && later->frameNumber > first->frameNumber;
    })) << "and they advance";
    control->Stop();
}

} // namespace
