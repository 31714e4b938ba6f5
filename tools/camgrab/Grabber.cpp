/*
 * Builds a DirectShow graph of capture device, Sample Grabber and Null Renderer, runs it and
 * returns the outcome as a GrabResult. Grab picks a format while the device's pin is still
 * unconnected, connects the filters and reads back the agreed type, because the sink judges frames
 * by it. RunGraph then waits on the calling thread while the callback feeds the FrameSink; the two
 * sides meet in the sink's count and event. At the end the order matters: counting stops, the
 * graph stops, the callback is detached, and only then does the sink finish.
 */
#include "tools/camgrab/SampleGrabberCallback.h"

#include "tools/camgrab/CopyCost.h"
#include "tools/camgrab/Devices.h"
#include "tools/camgrab/FiguresPrinter.h"
#include "shared/GraphPins.h"

#include <dshow.h>
#include <dvdmedia.h>
#include <qedit.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>

using Microsoft::WRL::ComPtr;

// In strmiids, but not declared by mingw-w64's qedit.h.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

namespace {

using sharedvideo::FirstPin;

// For types whose structure was itself allocated by COM, as GetStreamCaps returns them. The format
// block and the reference go first, since the structure holds the pointers to both.
void FreeMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    CoTaskMemFree(type->pbFormat);
    if (type->pUnk)
        type->pUnk->Release();
    CoTaskMemFree(type);
}

// The block's size is checked before the cast. The result points into type.pbFormat, so it is
// valid only until the type is freed; it is null for other format kinds.
const BITMAPINFOHEADER* BitmapHeader(const AM_MEDIA_TYPE& type)
{
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat)
        return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2) && type.cbFormat >= sizeof(VIDEOINFOHEADER2) && type.pbFormat)
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type.pbFormat)->bmiHeader;
    return nullptr;
}

// Selects a stream capability on the capture pin before it connects.
HRESULT SelectFormat(IPin* pin, const Options& o, std::wstring& message)
{
    ComPtr<IAMStreamConfig> config;
    if (FAILED(pin->QueryInterface(IID_PPV_ARGS(&config)))) {
        message = L"the device's pin has no IAMStreamConfig, so no format can be chosen";
        return E_NOINTERFACE;
    }
    int count = 0, size = 0;
    HRESULT hr = config->GetNumberOfCapabilities(&count, &size);
    if (FAILED(hr)) {
        message = HrText(L"the device does not list its formats", hr);
        return hr;
    }
    // GetStreamCaps needs room for the capability block of the size just reported. Its content is
    // not read here; the choice rests on the media type alone.
    std::vector<BYTE> caps(std::max(size, 128));
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        if (FAILED(config->GetStreamCaps(i, &type, caps.data())) || !type)
            continue;
        const BITMAPINFOHEADER* bih = BitmapHeader(*type);
        VideoFormat format;
        format.subtype = type->subtype;
        // Heights are compared with their sign, so a request for 480 does not match a top-down
        // -480. A zero width or an empty subtype leaves that criterion open.
        const bool sized = !o.width || (bih && bih->biWidth == o.width && bih->biHeight == o.height);
        const bool named = o.subtype.empty() || format.SubtypeName() == o.subtype;
        // An explicit index overrides size and subtype. Otherwise the first entry in the device's
        // order that meets both wins.
        const bool wanted = o.formatIndex ? *o.formatIndex == i : sized && named;
        if (wanted) {
            hr = config->SetFormat(type);
            FreeMediaType(type);
            if (FAILED(hr))
                message = HrText(L"the device refused the chosen format", hr);
            return hr;
        }
        FreeMediaType(type);
    }
    // Also reached when the index lies beyond the device's list.
    message = L"the device offers no such format";
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// Runs the graph until the frames are in, the time is up or frames stop coming.
GrabStatus RunGraph(IGraphBuilder* graph, FrameSink& sink, const Options& o, std::wstring& message)
{
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IID_PPV_ARGS(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()));
    if (!control) {
        message = L"the filter graph has no IMediaControl";
        return GrabStatus::Failed;
    }
    HRESULT hr = control->Run();
    if (FAILED(hr)) {
        message = HrText(L"the graph did not run", hr);
        // Some filters may have started before Run failed, so the graph is stopped here too.
        control->Stop();
        return GrabStatus::Failed;
    }
    std::printf("running\n");
    // Piped output is buffered; the flush lets a waiting reader see the line while the grab runs.
    std::fflush(stdout);

    const int64_t start = NowUs();
    // Starting from the run's start makes the time-out cover the wait for the first frame too.
    int64_t lastFrame = start;
    uint64_t lastCount = 0;
    // Destroyed on return, after the graph has stopped: its destructor prints the last figures and
    // joins its thread, which can delay the return.
    const FiguresPrinter figures(o.figuresEvery, nullptr);
    GrabStatus status = GrabStatus::Done;
    for (;;) {
        // Wake for each frame, for the figures, and at the time-out at the latest.
        const double untilTimeoutMs = o.timeout * 1000 - (NowUs() - lastFrame) / 1000.0;
        // With a time-out of 5 s and the last frame 4.95 s ago, this waits 50 ms; with 3 s left it
        // waits 100 ms. The cap matters for receive-only grabs, whose frames do not signal the
        // event, so their count is polled.
        WaitForSingleObject(sink.FrameEvent(), static_cast<DWORD>(std::clamp(untilTimeoutMs, 1.0, 100.0)));
        const int64_t now = NowUs();
        // The event resets itself and can merge several frames into one wake-up, so progress is
        // read from the count.
        const uint64_t count = sink.Received();
        if (count != lastCount) {
            lastCount = count;
            lastFrame = now;
        }
        const double elapsed = (now - start) / 1e6;
        // A duration, when given, replaces the frame count as the goal. The goal is tested before
        // the time-out, so a grab that has just reached it is not reported as timed out.
        if (o.seconds > 0 ? elapsed >= o.seconds : count >= static_cast<uint64_t>(o.frames))
            break;
        if ((now - lastFrame) / 1e6 > o.timeout) {
            wchar_t text[160];
            std::swprintf(text, 160, L"no frame for %.1f s (%llu received)", o.timeout,
                          static_cast<unsigned long long>(count));
            message = text;
            status = GrabStatus::TimedOut;
            break;
        }
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // A zero wait empties the queue without blocking. The parameters are released for each
        // event, as some carry allocated data; p1 is an error code in an error abort and stays
        // readable afterwards.
        while (events && events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_ERRORABORT || code == EC_USERABORT) {
                message = HrText(L"the graph stopped with an error", static_cast<HRESULT>(p1));
                status = GrabStatus::Failed;
            }
        }
        if (status != GrabStatus::Done)
            break;
    }
    sink.StopCounting();
    control->Stop();
    return status;
}

} // namespace

GrabResult Grab(const Options& o)
{
    GrabResult result;
    ComPtr<IBaseFilter> device;
    HRESULT hr = OpenVideoDevice(o.device, device);
    // S_FALSE counts as success in COM, so FAILED would let it through with no device bound.
    if (hr == S_FALSE) {
        result.status = GrabStatus::NoDevice;
        result.message = L"no video capture device is named \"" + o.device + L"\" (see camgrab --list)";
        return result;
    }
    if (FAILED(hr)) {
        result.message = HrText(L"the device could not be created", hr);
        return result;
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabberFilter, sinkFilter;
    ComPtr<ISampleGrabber> grabber;
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph))) ||
        FAILED(
            hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabberFilter))) ||
        FAILED(hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&sinkFilter))) ||
        FAILED(hr = grabberFilter.As(&grabber))) {
        result.message = HrText(L"the filter graph, Sample Grabber or Null Renderer is not available", hr);
        return result;
    }
    if (FAILED(hr = graph->AddFilter(device.Get(), L"Source")) ||
        FAILED(hr = graph->AddFilter(grabberFilter.Get(), L"Grabber")) ||
        FAILED(hr = graph->AddFilter(sinkFilter.Get(), L"Sink"))) {
        result.message = HrText(L"a filter could not join the graph", hr);
        return result;
    }
    // Frames are checked as they come, not held to a presentation clock.
    ComPtr<IMediaFilter> mediaFilter;
    if (SUCCEEDED(graph.As(&mediaFilter)))
        mediaFilter->SetSyncSource(nullptr);

    ComPtr<IPin> output = FirstPin(device.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> grabberIn = FirstPin(grabberFilter.Get(), PINDIR_INPUT);
    ComPtr<IPin> grabberOut = FirstPin(grabberFilter.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> sinkIn = FirstPin(sinkFilter.Get(), PINDIR_INPUT);
    if (!output || !grabberIn || !grabberOut || !sinkIn) {
        result.message = L"the device has no output pin";
        return result;
    }
    // With none of these given, the pin keeps the format the device itself proposes.
    if (o.formatIndex || o.width || !o.subtype.empty()) {
        if (FAILED(SelectFormat(output.Get(), o, result.message))) {
            result.status = GrabStatus::FormatRefused;
            return result;
        }
    }

    // A zero subtype accepts any video subtype, and remains in place when SubtypeOfName does not
    // know the name.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    // A client that takes one subtype only: the grabber refuses the others.
    if (!o.subtype.empty())
        SubtypeOfName(o.subtype, &wanted.subtype);
    grabber->SetMediaType(&wanted);
    // The callback receives the samples, so the grabber need not keep a copy; one-shot mode would
    // end the stream after the first.
    grabber->SetBufferSamples(FALSE);
    grabber->SetOneShot(FALSE);
    if (FAILED(hr = graph->Connect(output.Get(), grabberIn.Get()))) {
        result.status = GrabStatus::FormatRefused;
        result.message = HrText(L"no format of the device could be connected", hr);
        return result;
    }
    if (FAILED(hr = graph->Connect(grabberOut.Get(), sinkIn.Get()))) {
        result.message = HrText(L"the Null Renderer refused the frames", hr);
        return result;
    }

    // Connect may insert converters between the pins, so the format is taken from the grabber's
    // finished connection and not from the one requested.
    AM_MEDIA_TYPE connected{};
    if (SUCCEEDED(grabber->GetConnectedMediaType(&connected))) {
        if (const BITMAPINFOHEADER* bih = BitmapHeader(connected)) {
            result.format.width = bih->biWidth;
            result.format.height = bih->biHeight;
            result.format.bitCount = bih->biBitCount;
            result.format.frameBytes = bih->biSizeImage;
        }
        result.format.subtype = connected.subtype;
        // Uncompressed RGB headers may leave biSizeImage at 0; the sample size then stands in.
        if (!result.format.frameBytes)
            result.format.frameBytes = connected.lSampleSize;
        // The structure is on the stack, so only what it points to is released; FreeMediaType
        // would free the structure as well.
        CoTaskMemFree(connected.pbFormat);
        if (connected.pUnk)
            connected.pUnk->Release();
    }

    // The sink keeps references to o and result and reads result.format for its frames, so the
    // format must be filled in by now.
    FrameSink sink(o, result);
    SampleGrabberCallback callback(sink);
    // Method 0 selects SampleCB, which hands over the media sample and not a copied buffer.
    grabber->SetCallback(&callback, 0);
    result.status = RunGraph(graph.Get(), sink, o, result.message);
    // The callback is a local destroyed before the grabber, so the grabber has to let go of it
    // first.
    grabber->SetCallback(nullptr, 0);
    sink.Finish();
    // Measured last, so that the copies do not compete with frame delivery.
    result.copyMsPerFrame = MeasureCopyMs(result.format.frameBytes);
    return result;
}
