/*
 * Drives one camera and renderer pair through the states Idle, Built and Running. buildAndRun
 * creates whichever graph objects are absent, connects the filters when Idle and then runs them
 * directly; stop and shutdown lead back to Idle. The code relies on state matching the graph:
 * Built and Running mean that both graph objects exist and the filters are connected, so every
 * path that drops the graph also sets Idle. setCamera and setVideoFormat prepare a start and work
 * on the camera without needing a graph. Nothing here locks, so calls on one chain must not
 * overlap.
 */
#include "feeder/capture/VideoChain.h"

#include "feeder/capture/CaptureLog.h"
#include "feeder/capture/TaskMemory.h"

#include <memory>

using Microsoft::WRL::ComPtr;

namespace {

// The first pin in the filter's own order; S_FALSE (no pin) keeps pin empty.
HRESULT nextPin(IEnumPins* pins, ComPtr<IPin>& pin)
{
    return pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr);
}

// A media type handed out by GetStreamCaps: format block and structure are
// both task memory; pUnk is not released.
struct MediaTypeFree
{
    // type can be dereferenced unchecked because unique_ptr does not call its deleter for a null
    // pointer.
    void operator()(AM_MEDIA_TYPE* type) const
    {
        CoTaskMemFree(type->pbFormat);
        CoTaskMemFree(type);
    }
};

} // namespace

bool sameCamera(IBaseFilter* a, IBaseFilter* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    // Interface pointers of one object may differ, but COM requires a query for IUnknown to give
    // the same pointer each time, so only these two can be compared.
    ComPtr<IUnknown> identityA;
    ComPtr<IUnknown> identityB;
    if (FAILED(a->QueryInterface(IID_PPV_ARGS(&identityA))) || FAILED(b->QueryInterface(IID_PPV_ARGS(&identityB))))
        return false;
    return identityA.Get() == identityB.Get();
}

bool VideoChain::setCamera(ComPtr<IBaseFilter> newCamera)
{
    // Choosing the present camera again succeeds in any state and leaves a built or running graph
    // alone.
    if (camera && sameCamera(camera.Get(), newCamera.Get()))
        return true;
    if (camera) {
        if (state == Running)
            return false;
        if (state == Built) {
            // The graph still holds the old camera connected to the renderer. Going back to Idle
            // makes the next start build it anew with the new camera.
            captureBuilder.Reset();
            graph.Reset();
            state = Idle;
        }
    }
    // A null camera is accepted too; setVideoFormat then returns false, and building a graph ends
    // with E_POINTER.
    camera = std::move(newCamera);
    return true;
}

bool VideoChain::setVideoFormat(int capabilityIndex)
{
    if (!camera)
        return false;

    ComPtr<IEnumPins> pins;
    HRESULT hr = camera->EnumPins(&pins);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot get camera pin enumerator, error %Xh.", hresultBits(hr));
        return false;
    }
    ComPtr<IPin> pin;
    hr = pins->Reset();
    if (SUCCEEDED(hr))
        hr = nextPin(pins.Get(), pin);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot enumerate camera pins, error %Xh.", hresultBits(hr));
        return false;
    }
    // Next returns S_FALSE when there is no pin, which FAILED does not catch, so the empty pointer
    // needs a test of its own.
    if (!pin)
        return false;

    ComPtr<IAMStreamConfig> config;
    hr = pin.As(&config);
    pin.Reset();
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot obtain IAMStreamConfig interface from camera pin, error %Xh.", hresultBits(hr));
        return false;
    }

    int count = 0;
    int size = 0;
    hr = config->GetNumberOfCapabilities(&count, &size);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot call GetNumberOfCapabilities(), error %Xh.", hresultBits(hr));
        return false;
    }

    TaskMemBlock caps = allocateStreamCaps(size);
    if (!caps) {
        LogMessage(ErrorNow, "Cannot allocate %d bytes of memory for SCC.", size);
        return false;
    }

    AM_MEDIA_TYPE* rawType = nullptr;
    // The index is not compared with count; whether it is valid is left to this call.
    hr = config->GetStreamCaps(capabilityIndex, &rawType, static_cast<BYTE*>(caps.get()));
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot call GetStreamCaps(%d), error %Xh.", capabilityIndex, hresultBits(hr));
        return false;
    }
    // Ownership is taken before the remaining exits, so the media type is freed whether or not
    // SetFormat succeeds.
    std::unique_ptr<AM_MEDIA_TYPE, MediaTypeFree> type(rawType);
    // An index that is too high is answered with S_FALSE, not a failure code, and so shows up here
    // as a null type.
    if (!type)
        return false;

    hr = config->SetFormat(type.get());
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot set video format on idx:%d, error %Xh.", capabilityIndex, hresultBits(hr));
        return false;
    }
    return true;
}

void VideoChain::releaseGraph()
{
    // state is left as it is, so the caller has to set Idle itself.
    captureBuilder.Reset();
    graph.Reset();
}

HRESULT VideoChain::createGraphObjects()
{
    if (!graph) {
        // Idle is set before the creation is tried, so a failure cannot leave a state that claims
        // a graph.
        state = Idle;
        HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC, IID_PPV_ARGS(&graph));
        if (FAILED(hr))
            return hr;
    }
    if (!captureBuilder) {
        // A new builder is not attached to any graph yet, so buildGraph has to run again even if
        // the graph object survived.
        state = Idle;
        HRESULT hr =
            CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC, IID_PPV_ARGS(&captureBuilder));
        if (FAILED(hr)) {
            LogMessage(ErrorNow, "Cannot create instance of CaptureGraphBuilder2, error %Xh.", hresultBits(hr));
            return hr;
        }
    }
    return S_OK;
}

HRESULT VideoChain::buildGraph()
{
    ComPtr<IGraphBuilder> builder;
    if (FAILED(graph.As(&builder)) || !builder) {
        LogMessage(ErrorNow, "Cannot get GraphBuilder interface.");
        return E_NOINTERFACE;
    }

    HRESULT hr = captureBuilder->SetFiltergraph(builder.Get());
    if (FAILED(hr)) {
        // The graph objects stay with the chain; the next start tries again.
        LogMessage(ErrorNow, "Failed to attach filter graph to the capture graph builder, error %Xh.", hresultBits(hr));
        return hr;
    }

    // From here on any failure drops the graph, which lets go of both filters.
    auto fail = [this](HRESULT failure) {
        releaseGraph();
        state = Idle;
        return failure;
    };

    // A null camera takes the same failure path as a refused one. Past this check camera is not
    // null, which the EnumPins call below depends on; the renderer is handled alike.
    hr = camera ? builder->AddFilter(camera.Get(), L"Camera") : E_POINTER;
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Failed to add camera filter to filter graph, error %Xh.", hresultBits(hr));
        return fail(hr);
    }
    hr = renderer ? builder->AddFilter(renderer.Get(), L"Renderer") : E_POINTER;
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Failed to add renderer filter to filter graph, error %Xh.", hresultBits(hr));
        return fail(hr);
    }

    ComPtr<IEnumPins> cameraPins;
    hr = camera->EnumPins(&cameraPins);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot get enumerator for camera pins, error %Xh.", hresultBits(hr));
        return fail(hr);
    }
    ComPtr<IPin> cameraPin;
    hr = nextPin(cameraPins.Get(), cameraPin);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot enumerate 1st camera pin, error %Xh.", hresultBits(hr));
        return fail(hr);
    }

    ComPtr<IEnumPins> rendererPins;
    hr = renderer->EnumPins(&rendererPins);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot get enumerator for renderer pins, error %Xh.", hresultBits(hr));
        return fail(hr);
    }
    ComPtr<IPin> rendererPin;
    hr = nextPin(rendererPins.Get(), rendererPin);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot obtain output pin from renderer, error %Xh.", hresultBits(hr));
        return fail(hr);
    }

    // A filter without pins leaves its pin empty; the connect step reports it.
    hr = cameraPin && rendererPin ? builder->Connect(cameraPin.Get(), rendererPin.Get()) : E_POINTER;
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot connect renderer with grabber, error %Xh.", hresultBits(hr));
        return fail(hr);
    }
    // Built is set only once the pins are connected, as buildAndRun skips buildGraph in that
    // state.
    state = Built;
    return S_OK;
}

HRESULT VideoChain::buildAndRun()
{
    HRESULT hr = createGraphObjects();
    if (FAILED(hr))
        return hr;

    if (state == Idle) {
        hr = buildGraph();
        if (FAILED(hr))
            return hr;
    }
    // When the chain already runs, hr still holds the S_OK from createGraphObjects, so a repeated
    // start counts as success.
    if (state == Running)
        return hr;

    // The renderer runs first so that it is ready when the camera delivers its first sample.
    hr = renderer->Run(0);
    if (FAILED(hr)) {
        // The connected graph stays: the next start only retries Run.
        LogMessage(ErrorNow, "Cannot run Renderer, error %Xh.", hresultBits(hr));
        return hr;
    }

    hr = camera->Run(0);
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot run Camera, error %Xh.", hresultBits(hr));
        // The renderer is already running at this point, so both filters are stopped before the
        // graph goes. Unlike after a renderer failure, the next start builds everything again.
        camera->Stop();
        renderer->Stop();
        releaseGraph();
        state = Idle;
        return hr;
    }
    state = Running;
    return hr;
}

HRESULT VideoChain::stop()
{
    if (state != Running)
        return S_FALSE;

    HRESULT hr = camera->Stop();
    if (FAILED(hr)) {
        LogMessage(ErrorNow, "Cannot stop camera device, error %Xh.", hresultBits(hr));
        // The chain stays Running with its graph intact, so stop can be called again.
        return hr;
    }
    hr = renderer->Stop();
    // A renderer failure is logged and returned, but the graph is still dropped because the camera
    // has already stopped.
    if (FAILED(hr))
        LogMessage(ErrorNow, "Cannot stop renderer device, error %Xh.", hresultBits(hr));

    state = Built;
    graph.Reset();
    captureBuilder.Reset();
    state = Idle;
    return hr;
}

void VideoChain::shutdown()
{
    if (camera) {
        // Stop is called whatever the state, and its result is ignored because the references are
        // released in either case.
        camera->Stop();
        camera.Reset();
    }
    rendererConfig.Reset();
    if (renderer) {
        renderer->Stop();
        renderer.Reset();
    }
    // A graph holds references of its own to the filters added to it, so they can outlive the
    // resets above until it is released here.
    graph.Reset();
    captureBuilder.Reset();
    state = Idle;
}
