// The Media Foundation grab: the channel's camera source, created from its
// class id, behind a source reader that is read synchronously; every sample
// goes to the same frame sink as the DirectShow grab's.
#include "tools/camgrab/FrameSink.h"

#include "tools/camgrab/CopyCost.h"
#include "tools/camgrab/MediaFoundation.h"
#include "tools/camgrab/FiguresPrinter.h"
#include "mfsource/MFChannels.h"

#include <mfapi.h>
#include <mferror.h>
#include <uuids.h>
#include <wrl/client.h>

#include <cstdio>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWORD kVideo = static_cast<DWORD>(MF_SOURCE_READER_FIRST_VIDEO_STREAM);

// The checks, the report and the saved pictures name formats the DirectShow
// way; the two frameworks differ in the RGB subtypes only.
struct SubtypeFacts
{
    const GUID* mediaFoundation;
    const GUID* directShow;
    int bitCount;
    bool rgb;
};

const SubtypeFacts kSubtypes[] = {
    {&MFVideoFormat_RGB32, &MEDIASUBTYPE_RGB32, 32, true},   {&MFVideoFormat_ARGB32, &MEDIASUBTYPE_ARGB32, 32, true},
    {&MFVideoFormat_RGB24, &MEDIASUBTYPE_RGB24, 24, true},   {&MFVideoFormat_RGB565, &MEDIASUBTYPE_RGB565, 16, true},
    {&MFVideoFormat_RGB555, &MEDIASUBTYPE_RGB555, 16, true}, {&MFVideoFormat_RGB8, &MEDIASUBTYPE_RGB8, 8, true},
    {&MFVideoFormat_YUY2, &MEDIASUBTYPE_YUY2, 16, false},    {&MFVideoFormat_UYVY, &MEDIASUBTYPE_UYVY, 16, false},
    {&MFVideoFormat_NV12, &MEDIASUBTYPE_NV12, 12, false},    {&MFVideoFormat_YV12, &MEDIASUBTYPE_YV12, 12, false},
    {&MFVideoFormat_IYUV, &MEDIASUBTYPE_IYUV, 12, false},    {&MFVideoFormat_I420, &MEDIASUBTYPE_IYUV, 12, false},
};

// The grab's format from a reader's media type; false without a frame size.
bool FormatOf(IMFMediaType* type, VideoFormat& format)
{
    GUID subtype{};
    UINT32 width = 0, height = 0;
    if (FAILED(type->GetGUID(MF_MT_SUBTYPE, &subtype)) ||
        FAILED(MFGetAttributeSize(type, MF_MT_FRAME_SIZE, &width, &height)) || !width || !height)
        return false;
    format = VideoFormat{};
    format.subtype = subtype;
    format.width = static_cast<int>(width);
    format.height = static_cast<int>(height);
    format.frameBytes = MFGetAttributeUINT32(type, MF_MT_SAMPLE_SIZE, 0);
    for (const SubtypeFacts& facts : kSubtypes) {
        if (!IsEqualGUID(*facts.mediaFoundation, subtype))
            continue;
        format.subtype = *facts.directShow;
        format.bitCount = facts.bitCount;
        // RGB rows are bottom-up when the stride is negative, as a positive
        // bitmap height says in DirectShow.
        const auto stride = static_cast<INT32>(MFGetAttributeUINT32(type, MF_MT_DEFAULT_STRIDE, 0));
        if (facts.rgb && stride > 0)
            format.height = -format.height;
        break;
    }
    return true;
}

HRESULT CurrentFormat(IMFSourceReader* reader, VideoFormat& format)
{
    ComPtr<IMFMediaType> type;
    HRESULT hr = reader->GetCurrentMediaType(kVideo, &type);
    if (FAILED(hr))
        return hr;
    return FormatOf(type.Get(), format) ? S_OK : MF_E_INVALIDMEDIATYPE;
}

// Makes the native type the options pick (by index, or the first of a size) current.
HRESULT SelectFormat(IMFSourceReader* reader, const Options& o, std::wstring& message)
{
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> type;
        if (reader->GetNativeMediaType(kVideo, i, &type) != S_OK)
            break;
        VideoFormat format;
        const bool known = FormatOf(type.Get(), format);
        const bool sized = !o.width || (format.width == o.width && std::abs(format.height) == std::abs(o.height));
        const bool named = o.subtype.empty() || format.SubtypeName() == o.subtype;
        const bool wanted = o.formatIndex ? *o.formatIndex == static_cast<int>(i) : known && sized && named;
        if (!wanted)
            continue;
        const HRESULT hr = reader->SetCurrentMediaType(kVideo, nullptr, type.Get());
        if (FAILED(hr))
            message = HrText(L"the camera refused the chosen format", hr);
        return hr;
    }
    message = L"the camera offers no such format";
    return MF_E_INVALIDMEDIATYPE;
}

// Hands one sample's bytes to the sink (a receive-only sink: its time and size).
void Deliver(IMFSample* sample, FrameSink& sink)
{
    if (sink.ReceiveOnly()) {
        LONGLONG time = 0, duration = 0;
        DWORD length = 0;
        sample->GetSampleTime(&time);
        sample->GetSampleDuration(&duration);
        sample->GetTotalLength(&length);
        sink.SampleArrived(length, time, duration);
        return;
    }
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer)))
        return;
    BYTE* data = nullptr;
    DWORD length = 0;
    if (FAILED(buffer->Lock(&data, nullptr, &length)))
        return;
    sink.FrameArrived(data, length);
    buffer->Unlock();
}

// Reads until the frames are in, the time is up or samples stop coming. The
// reader's synchronous ReadSample returns at the source's pace: a sample, or
// a stream tick when the source has none. Our source always has one (the
// fallback picture without a writer), so the time-out is checked between
// reads; a read that never returned would not be cut short.
GrabStatus ReadFrames(IMFSourceReader* reader, FrameSink& sink, GrabResult& result, const Options& o)
{
    std::printf("running\n");
    std::fflush(stdout);

    const int64_t start = NowUs();
    int64_t lastFrame = start;
    uint64_t lastCount = 0;
    // How many came so far beside each figures line: a stream that slows
    // down shows when.
    const FiguresPrinter figures(o.figuresEvery, [&sink](double at) {
        std::printf("samples: t=%.0f s received=%llu\n", at, static_cast<unsigned long long>(sink.Received()));
        std::fflush(stdout);
    });
    for (;;) {
        DWORD flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        const HRESULT hr = reader->ReadSample(kVideo, 0, nullptr, &flags, &time, &sample);
        if (FAILED(hr) || (flags & MF_SOURCE_READERF_ERROR)) {
            result.message = HrText(L"the source reader stopped with an error", FAILED(hr) ? hr : E_FAIL);
            return GrabStatus::Failed;
        }
        if (flags & MF_SOURCE_READERF_ENDOFSTREAM) {
            result.message = L"the camera ended its stream";
            return GrabStatus::Failed;
        }
        if ((flags & MF_SOURCE_READERF_CURRENTMEDIATYPECHANGED) && FAILED(CurrentFormat(reader, result.format))) {
            result.message = L"the camera changed to a format without a frame size";
            return GrabStatus::Failed;
        }
        if (sample)
            Deliver(sample.Get(), sink);

        const int64_t now = NowUs();
        const uint64_t count = sink.Received();
        if (count != lastCount) {
            lastCount = count;
            lastFrame = now;
        }
        const double elapsed = (now - start) / 1e6;
        if (o.seconds > 0 ? elapsed >= o.seconds : count >= static_cast<uint64_t>(o.frames))
            return GrabStatus::Done;
        if ((now - lastFrame) / 1e6 > o.timeout) {
            wchar_t text[160];
            std::swprintf(text, 160, L"no frame for %.1f s (%llu received)", o.timeout,
                          static_cast<unsigned long long>(count));
            result.message = text;
            return GrabStatus::TimedOut;
        }
    }
}

// The channel's source and the reader over it. Applications shut a source
// down once they are done with it; the reader does so when it goes, and the
// source's own Shutdown makes sure (a second one only says it is shut down).
struct Camera
{
    ComPtr<IMFMediaSource> source;
    ComPtr<IMFSourceReader> reader;

    Camera() = default;
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    ~Camera() { Close(); }
    void Close()
    {
        reader.Reset();
        if (source)
            source->Shutdown();
        source.Reset();
    }
};

// Creates the channel's source and its reader with the format the options
// ask for; false with the result's status and message set otherwise.
bool Open(const Options& o, const MediaFoundation& mf, Camera& camera, GrabResult& result)
{
    HRESULT hr = CoCreateInstance(veltmf::kMFChannels[o.mfChannel - 1].clsid, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&camera.source));
    if (hr == REGDB_E_CLASSNOTREG) {
        result.status = GrabStatus::NoDevice;
        wchar_t text[160];
        std::swprintf(text, 160,
                      L"the Media Foundation camera of channel %d is not registered (regsvr32 VeltMFCamera.dll)",
                      o.mfChannel);
        result.message = text;
        return false;
    }
    if (FAILED(hr)) {
        result.message = HrText(L"the Media Foundation camera could not be created", hr);
        return false;
    }
    if (!o.mfBlock.empty()) {
        ComPtr<IMFMediaSourceEx> ex;
        ComPtr<IMFAttributes> attributes;
        if (FAILED(hr = camera.source.As(&ex)) || FAILED(hr = ex->GetSourceAttributes(&attributes)) ||
            FAILED(hr = attributes->SetString(veltmf::kBlockNameAttribute, o.mfBlock.c_str()))) {
            result.message = HrText(L"the camera does not take another block name", hr);
            return false;
        }
    }
    if (FAILED(hr = mf.CreateSourceReader(camera.source.Get(), &camera.reader))) {
        result.message = HrText(L"no source reader over the camera", hr);
        return false;
    }
    camera.reader->SetStreamSelection(static_cast<DWORD>(MF_SOURCE_READER_ALL_STREAMS), FALSE);
    camera.reader->SetStreamSelection(kVideo, TRUE);
    if ((o.formatIndex || o.width || !o.subtype.empty()) &&
        FAILED(SelectFormat(camera.reader.Get(), o, result.message))) {
        result.status = GrabStatus::FormatRefused;
        return false;
    }
    if (FAILED(hr = CurrentFormat(camera.reader.Get(), result.format))) {
        result.message = HrText(L"the camera's current format has no frame size", hr);
        return false;
    }
    return true;
}

} // namespace

GrabResult GrabMediaFoundation(const Options& o)
{
    GrabResult result;
    // Started first and shut down last, after every object of it is gone.
    const MediaFoundation mf;
    if (FAILED(mf.Status())) {
        result.message = HrText(L"Media Foundation is not available", mf.Status());
        return result;
    }
    Camera camera;
    if (!Open(o, mf, camera, result))
        return result;

    FrameSink sink(o, result);
    result.status = ReadFrames(camera.reader.Get(), sink, result, o);
    sink.StopCounting();
    camera.Close();
    sink.Finish();
    result.copyMsPerFrame = MeasureCopyMs(result.format.frameBytes);
    return result;
}
