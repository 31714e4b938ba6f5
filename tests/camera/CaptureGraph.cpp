#include "CaptureGraph.h"

#include <mutex>

using Microsoft::WRL::ComPtr;

namespace tamseltest {

double NowMs()
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * 1000.0 / frequency;
}

namespace {

const CLSID kSampleGrabber = {0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};
const CLSID kNullRenderer = {0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

ComPtr<IPin> FirstPin(IBaseFilter *filter, PIN_DIRECTION wanted)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
    }
    return nullptr;
}

} // namespace

class SampleRecorder final : public ISampleGrabberCB
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
            *ppv = static_cast<ISampleGrabberCB *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP SampleCB(double, IMediaSample *sample) override
    {
        const double now = NowMs();
        BYTE *data = nullptr;
        sample->GetPointer(&data);
        const long length = sample->GetActualDataLength();
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (data && length > 0)
                last_.assign(data, data + length);
            else
                last_.clear();
            arrivals_.push_back(now);
            times_.emplace_back(start, stop);
        }
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE *, long) override { return S_OK; }

    mutable std::mutex mutex_;
    std::vector<uint8_t> last_;
    std::vector<double> arrivals_;
    std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> times_;

private:
    LONG refs_ = 1;
};

CaptureGraph::CaptureGraph() : recorder_(new SampleRecorder) {}

CaptureGraph::~CaptureGraph()
{
    if (control_)
        control_->Stop();
    control_.Reset();
    cameraPin_.Reset();
    renderer_.Reset();
    grabber_.Reset();
    graph_.Reset();
    recorder_->Release();
}

HRESULT CaptureGraph::Build(IBaseFilter *camera, const AM_MEDIA_TYPE *type)
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph_));
    if (FAILED(hr))
        return hr;
    graph_.As(&control_);
    hr = CoCreateInstance(kSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabber_));
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(kNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer_));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = graph_->AddFilter(camera, L"Camera")) || FAILED(hr = graph_->AddFilter(grabber_.Get(), L"Grabber")) ||
        FAILED(hr = graph_->AddFilter(renderer_.Get(), L"Renderer")))
        return hr;

    ComPtr<ISampleGrabber> grab;
    if (FAILED(hr = grabber_.As(&grab)))
        return hr;
    grab->SetOneShot(FALSE);
    grab->SetBufferSamples(FALSE);
    grab->SetCallback(recorder_, 0);

    cameraPin_ = FirstPin(camera, PINDIR_OUTPUT);
    ComPtr<IPin> grabIn = FirstPin(grabber_.Get(), PINDIR_INPUT);
    ComPtr<IPin> grabOut = FirstPin(grabber_.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> rendererIn = FirstPin(renderer_.Get(), PINDIR_INPUT);
    if (!cameraPin_ || !grabIn || !grabOut || !rendererIn)
        return E_NOINTERFACE;
    // The grabber accepts only the wanted type, as capture applications ask for one.
    if (type)
        grab->SetMediaType(const_cast<AM_MEDIA_TYPE *>(type));
    if (FAILED(hr = graph_->ConnectDirect(cameraPin_.Get(), grabIn.Get(), nullptr)))
        return hr;
    if (FAILED(hr = graph_->ConnectDirect(grabOut.Get(), rendererIn.Get(), nullptr)))
        return hr;
    // No reference clock: samples are rendered as they come, so what is
    // measured is the camera's own pacing.
    ComPtr<IMediaFilter> mediaFilter;
    if (SUCCEEDED(graph_.As(&mediaFilter)))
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

HRESULT CaptureGraph::Run() { return control_ ? Settled(control_->Run()) : E_UNEXPECTED; }
HRESULT CaptureGraph::Pause() { return control_ ? Settled(control_->Pause()) : E_UNEXPECTED; }
HRESULT CaptureGraph::Stop() { return control_ ? Settled(control_->Stop()) : E_UNEXPECTED; }

bool CaptureGraph::WaitForSamples(size_t count, DWORD timeoutMs)
{
    const size_t target = SampleCount() + count;
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (SampleCount() < target) {
        if (GetTickCount64() > end)
            return false;
        Sleep(5);
    }
    return true;
}

size_t CaptureGraph::SampleCount() const
{
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return recorder_->arrivals_.size();
}

std::vector<uint8_t> CaptureGraph::LastFrame() const
{
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return recorder_->last_;
}

std::vector<double> CaptureGraph::ArrivalTimes() const
{
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return recorder_->arrivals_;
}

std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> CaptureGraph::SampleTimes() const
{
    std::lock_guard<std::mutex> lock(recorder_->mutex_);
    return recorder_->times_;
}

AM_MEDIA_TYPE CaptureGraph::ConnectionType()
{
    AM_MEDIA_TYPE type{};
    if (cameraPin_)
        cameraPin_->ConnectionMediaType(&type);
    return type;
}

HRESULT CreateFromModule(const std::wstring &dllPath, const CLSID &clsid, REFIID riid, void **object)
{
    HMODULE module = LoadLibraryW(dllPath.c_str()); // stays loaded for the process
    if (!module)
        return HRESULT_FROM_WIN32(GetLastError());
    using GetClassObject = HRESULT(WINAPI *)(REFCLSID, REFIID, void **);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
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
    folder.resize(folder.find_last_of(L"\\/") + 1);
    return folder;
}

} // namespace tamseltest
