// The media source driven directly, as the Frame Server drives it: its
// events through Start, Pause, Stop and Shutdown (from any thread), its
// interfaces, and its classes per channel.
#include "tests/mf/EventObject.h"
#include "tests/mf/MFTestSupport.h"

#include "tests/camera/TestWriter.h"
#include "mfsource/DeviceStreamAttributes.h"
#include "mfsource/KsControl.h"
#include "shared/ComScope.h"

#include <uuids.h>

#include <thread>

using namespace mftest;
using tamseltest::UniqueBlockName;

namespace {

class MFSourceLifecycle : public MFTest
{};

// The next event of a generator, waiting at most a few seconds.
MediaEventType NextEvent(IMFMediaEventGenerator* generator, ComPtr<IMFMediaEvent>* event = nullptr)
{
    for (int i = 0; i < 250; ++i) {
        ComPtr<IMFMediaEvent> got;
        const HRESULT hr = generator->GetEvent(MF_EVENT_FLAG_NO_WAIT, &got);
        if (hr == S_OK) {
            MediaEventType type = MEUnknown;
            got->GetType(&type);
            if (event)
                *event = got;
            return type;
        }
        if (hr != MF_E_NO_EVENTS_AVAILABLE)
            return MEError;
        Sleep(20);
    }
    return MEUnknown;
}

// Starts the source and returns its stream (from MENewStream or MEUpdatedStream).
ComPtr<IMFMediaStream> StartAndTakeStream(IMFMediaSource* source, MediaEventType expected)
{
    ComPtr<IMFPresentationDescriptor> presentation;
    if (FAILED(source->CreatePresentationDescriptor(&presentation)))
        return nullptr;
    PROPVARIANT start;
    PropVariantInit(&start);
    if (FAILED(source->Start(presentation.Get(), nullptr, &start)))
        return nullptr;
    ComPtr<IMFMediaEvent> event;
    EXPECT_EQ(NextEvent(source, &event), expected);
    auto stream = mftest::EventObject<IMFMediaStream>(event.Get());
    EXPECT_EQ(NextEvent(source), MESourceStarted);
    EXPECT_EQ(NextEvent(stream.Get()), MEStreamStarted);
    return stream;
}

TEST_F(MFSourceLifecycle, StartPauseStopShutdownSendTheirEvents)
{
    auto source = CreateSource(7, UniqueBlockName(L"cycle"));
    ASSERT_TRUE(source);
    auto stream = StartAndTakeStream(source.Get(), MENewStream);
    ASSERT_TRUE(stream);

    ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
    EXPECT_EQ(NextEvent(stream.Get()), MEMediaSample);

    // A request made while paused is answered at the next Start.
    ASSERT_EQ(source->Pause(), S_OK);
    EXPECT_EQ(NextEvent(source.Get()), MESourcePaused);
    EXPECT_EQ(NextEvent(stream.Get()), MEStreamPaused);
    EXPECT_EQ(source->Pause(), MF_E_INVALID_STATE_TRANSITION);
    ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
    auto again = StartAndTakeStream(source.Get(), MEUpdatedStream);
    EXPECT_EQ(again.Get(), stream.Get());
    EXPECT_EQ(NextEvent(stream.Get()), MEMediaSample);

    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(NextEvent(source.Get()), MESourceStopped);
    EXPECT_EQ(NextEvent(stream.Get()), MEStreamStopped);
    EXPECT_EQ(stream->RequestSample(nullptr), MF_E_MEDIA_SOURCE_WRONGSTATE);

    ASSERT_EQ(source->Shutdown(), S_OK);
    ComPtr<IMFPresentationDescriptor> presentation;
    EXPECT_EQ(source->CreatePresentationDescriptor(&presentation), MF_E_SHUTDOWN);
    EXPECT_EQ(source->Stop(), MF_E_SHUTDOWN);
    EXPECT_EQ(source->Shutdown(), MF_E_SHUTDOWN);
    EXPECT_EQ(stream->RequestSample(nullptr), MF_E_SHUTDOWN);
    ComPtr<IMFMediaEvent> event;
    EXPECT_EQ(source->GetEvent(MF_EVENT_FLAG_NO_WAIT, &event), MF_E_SHUTDOWN);
    stream.Reset();
    again.Reset();
    source.Reset();
    EXPECT_TRUE(ModuleIsIdle());
}

// The Frame Server calls from its own threads: every state change may come
// from another thread than the last, and samples keep flowing across runs.
TEST_F(MFSourceLifecycle, CyclesFromSeveralThreadsDeliverAndFreeEverything)
{
    const std::wstring name = UniqueBlockName(L"threads");
    tamseltest::TestWriter writer(name, 4096 + 64 * 48 * 4);
    writer.Publish(MEDIASUBTYPE_RGB32, 64 * 48 * 4, 64, 48, 32);
    writer.WritePattern(64 * 48 * 4, 9);
    auto source = CreateSource(3, name);
    ASSERT_TRUE(source);
    ComPtr<IMFMediaStream> stream;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        std::thread starter([&] {
            const sharedvideo::ComScope com;
            stream = StartAndTakeStream(source.Get(), cycle == 0 ? MENewStream : MEUpdatedStream);
        });
        starter.join();
        ASSERT_TRUE(stream);
        std::thread requester([&] { EXPECT_EQ(stream->RequestSample(nullptr), S_OK); });
        requester.join();
        ComPtr<IMFMediaEvent> event;
        ASSERT_EQ(NextEvent(stream.Get(), &event), MEMediaSample);
        const auto sample = mftest::EventObject<IMFSample>(event.Get());
        DWORD length = 0;
        ASSERT_TRUE(sample);
        sample->GetTotalLength(&length);
        // A frame of the descriptor's current type, NV12 (first listed).
        EXPECT_EQ(length, 64u * 48 * 3 / 2);
        std::thread stopper([&] { EXPECT_EQ(source->Stop(), S_OK); });
        stopper.join();
        EXPECT_EQ(NextEvent(source.Get()), MESourceStopped);
        EXPECT_EQ(NextEvent(stream.Get()), MEStreamStopped);
    }
    std::thread closer([&] { EXPECT_EQ(source->Shutdown(), S_OK); });
    closer.join();
    stream.Reset();
    source.Reset();
    EXPECT_TRUE(ModuleIsIdle());
}

// Each request takes the next frame slot, 40 ms apart, whatever the pace of
// the requests.
TEST_F(MFSourceLifecycle, SamplesAreStampedOneFrameIntervalApart)
{
    auto source = CreateSource(7, UniqueBlockName(L"times"));
    auto stream = StartAndTakeStream(source.Get(), MENewStream);
    ASSERT_TRUE(stream);
    const ULONGLONG began = GetTickCount64();
    for (LONGLONG expected = 0; expected < 5 * 400000; expected += 400000) {
        ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
        ComPtr<IMFMediaEvent> event;
        ASSERT_EQ(NextEvent(stream.Get(), &event), MEMediaSample);
        PROPVARIANT value;
        PropVariantInit(&value);
        event->GetValue(&value);
        ComPtr<IMFSample> sample;
        value.punkVal->QueryInterface(IID_PPV_ARGS(&sample));
        PropVariantClear(&value);
        LONGLONG time = -1;
        sample->GetSampleTime(&time);
        EXPECT_EQ(time, expected);
    }
    // Five samples span four intervals: the source waited for each slot.
    EXPECT_GE(GetTickCount64() - began, 150u);
    source->Shutdown();
}

// A long-lived client takes samples for hours: once it lets go of one,
// nothing of the source may still hold the sample, its buffer or the
// request's token, whether the frame was converted or the block's own.
TEST_F(MFSourceLifecycle, ReleasedSamplesLeaveNothingHeld)
{
    const std::wstring name = UniqueBlockName(L"held");
    tamseltest::TestWriter writer(name, 4096 + 64 * 48 * 3);
    writer.Publish(MEDIASUBTYPE_RGB24, 64 * 48 * 3, 64, 48, 24);
    writer.WritePattern(64 * 48 * 3, 5);
    ComPtr<IMFAttributes> token;
    ASSERT_EQ(MFCreateAttributes(&token, 0), S_OK);
    const ULONG tokenRefs = token->AddRef() - 1;
    token->Release();

    for (const GUID* subtype : {&MFVideoFormat_NV12, &MFVideoFormat_RGB24}) {
        SCOPED_TRACE(subtype == &MFVideoFormat_NV12 ? "converted NV12" : "the block's RGB24");
        auto source = CreateSource(7, name);
        ASSERT_TRUE(source);
        ComPtr<IMFPresentationDescriptor> presentation;
        ASSERT_EQ(source->CreatePresentationDescriptor(&presentation), S_OK);
        BOOL selected = FALSE;
        ComPtr<IMFStreamDescriptor> descriptor;
        ComPtr<IMFMediaTypeHandler> handler;
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, &descriptor), S_OK);
        ASSERT_EQ(descriptor->GetMediaTypeHandler(&handler), S_OK);
        bool offered = false;
        for (DWORD i = 0; !offered && handler->GetMediaTypeByIndex(i, &type) == S_OK; ++i) {
            GUID got{};
            type->GetGUID(MF_MT_SUBTYPE, &got);
            offered = IsEqualGUID(got, *subtype);
        }
        ASSERT_TRUE(offered);
        ASSERT_EQ(handler->SetCurrentMediaType(type.Get()), S_OK);
        PROPVARIANT start;
        PropVariantInit(&start);
        ASSERT_EQ(source->Start(presentation.Get(), nullptr, &start), S_OK);
        ComPtr<IMFMediaEvent> event;
        ASSERT_EQ(NextEvent(source.Get(), &event), MENewStream);
        const auto stream = mftest::EventObject<IMFMediaStream>(event.Get());
        ASSERT_TRUE(stream);
        ASSERT_EQ(NextEvent(source.Get()), MESourceStarted);
        ASSERT_EQ(NextEvent(stream.Get()), MEStreamStarted);

        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(stream->RequestSample(token.Get()), S_OK);
            ASSERT_EQ(NextEvent(stream.Get(), &event), MEMediaSample);
            auto sample = mftest::EventObject<IMFSample>(event.Get());
            event.Reset();
            ASSERT_TRUE(sample);
            ComPtr<IMFMediaBuffer> buffer;
            ASSERT_EQ(sample->GetBufferByIndex(0, &buffer), S_OK);
            EXPECT_EQ(sample.Detach()->Release(), 0u) << "the client's release frees the sample";
            EXPECT_EQ(buffer.Detach()->Release(), 0u) << "and then its buffer";
            EXPECT_EQ(token->AddRef() - 1, tokenRefs) << "and the token is back to its own references";
            token->Release();
        }
        source->Shutdown();
    }
}

TEST_F(MFSourceLifecycle, FrameServerInterfacesAnswerWithoutServices)
{
    auto source = CreateSource(7, UniqueBlockName(L"interfaces"));
    ComPtr<IMFMediaSourceEx> ex;
    ASSERT_EQ(source.As(&ex), S_OK);
    ComPtr<IMFAttributes> attributes;
    ASSERT_EQ(ex->GetStreamAttributes(0, &attributes), S_OK);
    GUID category{};
    ASSERT_EQ(attributes->GetGUID(veltmf::kDeviceStreamCategory, &category), S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));
    EXPECT_EQ(ex->GetStreamAttributes(1, &attributes), MF_E_INVALIDSTREAMNUMBER);
    EXPECT_EQ(ex->SetD3DManager(nullptr), S_OK);

    ComPtr<IMFGetService> service;
    ASSERT_EQ(source.As(&service), S_OK);
    ComPtr<IUnknown> object;
    EXPECT_EQ(service->GetService(GUID_NULL, IID_PPV_ARGS(&object)), MF_E_UNSUPPORTED_SERVICE);

    ComPtr<veltmf::KsControl> ks;
    ASSERT_EQ(source->QueryInterface(veltmf::kIIDKsControl, reinterpret_cast<void**>(ks.GetAddressOf())), S_OK);
    veltmf::KsIdentifier property{};
    ULONG returned = 1;
    EXPECT_EQ(ks->KsProperty(&property, sizeof property, nullptr, 0, &returned),
              HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND));
    EXPECT_EQ(returned, 0u);
    source->Shutdown();
}

// One class per channel, each reading its channel's block by default; a
// changed block name applies at the next presentation descriptor.
TEST_F(MFSourceLifecycle, EachChannelsClassReadsItsOwnBlock)
{
    const wchar_t* expected[] = {L"Global\\SharedVideo",  L"Global\\SharedVideo2", L"Global\\SharedVideo3",
                                 L"Global\\SharedVideo4", L"Global\\SharedVideo5", L"Global\\SharedVideo6",
                                 L"Global\\SharedVideo7", L"Global\\SharedVideo8"};
    for (int channel = 1; channel <= 8; ++channel) {
        SCOPED_TRACE(channel);
        auto source = CreateSource(channel);
        ASSERT_TRUE(source);
        ComPtr<IMFMediaSourceEx> ex;
        ComPtr<IMFAttributes> attributes;
        ASSERT_EQ(source.As(&ex), S_OK);
        ASSERT_EQ(ex->GetSourceAttributes(&attributes), S_OK);
        wchar_t name[64] = {};
        ASSERT_EQ(attributes->GetString(veltmf::kBlockNameAttribute, name, 64, nullptr), S_OK);
        EXPECT_STREQ(name, expected[channel - 1]);
        source->Shutdown();
    }
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(SourceModule::Instance().GetClassObject(GUID_NULL, &factory), CLASS_E_CLASSNOTAVAILABLE);

    const std::wstring name = UniqueBlockName(L"renamed");
    tamseltest::TestWriter writer(name, 4096 + 64 * 48 * 2);
    writer.Publish(tamseltest::kYuy2, 64 * 48 * 2, 64, 48, 16);
    auto source = CreateSource(7, UniqueBlockName(L"absent"));
    ComPtr<IMFPresentationDescriptor> presentation;
    ASSERT_EQ(source->CreatePresentationDescriptor(&presentation), S_OK);
    ComPtr<IMFMediaSourceEx> ex;
    ComPtr<IMFAttributes> attributes;
    source.As(&ex);
    ex->GetSourceAttributes(&attributes);
    attributes->SetString(veltmf::kBlockNameAttribute, name.c_str());
    ASSERT_EQ(source->CreatePresentationDescriptor(&presentation), S_OK);
    BOOL selected = FALSE;
    ComPtr<IMFStreamDescriptor> stream;
    ComPtr<IMFMediaTypeHandler> handler;
    ASSERT_EQ(presentation->GetStreamDescriptorByIndex(0, &selected, &stream), S_OK);
    ASSERT_EQ(stream->GetMediaTypeHandler(&handler), S_OK);
    // The renamed block's YUY2, after NV12 (the RGB list of no block has neither).
    ComPtr<IMFMediaType> own;
    GUID subtype{};
    ASSERT_EQ(handler->GetMediaTypeByIndex(1, &own), S_OK);
    own->GetGUID(MF_MT_SUBTYPE, &subtype);
    EXPECT_TRUE(IsEqualGUID(subtype, MFVideoFormat_YUY2));
    source->Shutdown();
}

// The time of the sample an event carries (-1 when it carries none).
LONGLONG SampleTimeOf(IMFMediaEvent* event)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    event->GetValue(&value);
    ComPtr<IMFSample> sample;
    if (value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_PPV_ARGS(&sample));
    PropVariantClear(&value);
    LONGLONG time = -1;
    if (sample)
        sample->GetSampleTime(&time);
    return time;
}

// A request waiting for its frame slot when the source stops and starts
// again belongs to the run that ended: no sample of the old run's time
// follows the new run's MEStreamStarted.
TEST_F(MFSourceLifecycle, RequestWaitingAcrossStopAndStartLapsesWithItsRun)
{
    auto source = CreateSource(7, UniqueBlockName(L"restart"));
    auto stream = StartAndTakeStream(source.Get(), MENewStream);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
    ComPtr<IMFMediaEvent> event;
    ASSERT_EQ(NextEvent(stream.Get(), &event), MEMediaSample);
    EXPECT_EQ(SampleTimeOf(event.Get()), 0);

    // The request waits for its slot, or comes after the Stop (and is refused).
    HRESULT answered = E_FAIL;
    std::thread waiting([&] { answered = stream->RequestSample(nullptr); });
    ASSERT_EQ(source->Stop(), S_OK);
    EXPECT_EQ(NextEvent(source.Get()), MESourceStopped);
    MediaEventType type = NextEvent(stream.Get(), &event);
    if (type == MEMediaSample) // delivered before the Stop took effect
        type = NextEvent(stream.Get(), &event);
    EXPECT_EQ(type, MEStreamStopped);
    auto again = StartAndTakeStream(source.Get(), MEUpdatedStream);
    waiting.join();
    EXPECT_TRUE(answered == S_OK || answered == MF_E_MEDIA_SOURCE_WRONGSTATE) << std::hex << answered;
    ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
    // Only samples of the new run from here on, its first at time 0.
    // (The waiting request may have come only after the new Start: then it
    // is one of the new run's, and the two take slots 0 and 1.)
    ASSERT_EQ(NextEvent(stream.Get(), &event), MEMediaSample);
    EXPECT_EQ(SampleTimeOf(event.Get()), 0);
    ComPtr<IMFMediaEvent> extra;
    if (stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, &extra) == S_OK) {
        EXPECT_EQ(SampleTimeOf(extra.Get()), 400000);
    }
    source->Shutdown();
}

// Paused, a live source delivers nothing: a request that was waiting is
// answered at the next Start, and the pace after a long pause is the pace
// (no burst of the slots the pause skipped).
TEST_F(MFSourceLifecycle, PauseHoldsRequestsAndKeepsThePaceAfterwards)
{
    auto source = CreateSource(7, UniqueBlockName(L"pause"));
    auto stream = StartAndTakeStream(source.Get(), MENewStream);
    ASSERT_TRUE(stream);
    ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
    ASSERT_EQ(NextEvent(stream.Get()), MEMediaSample);

    std::thread waiting([&] { EXPECT_EQ(stream->RequestSample(nullptr), S_OK); });
    ASSERT_EQ(source->Pause(), S_OK);
    waiting.join();
    EXPECT_EQ(NextEvent(source.Get()), MESourcePaused);
    MediaEventType type = NextEvent(stream.Get());
    if (type == MEMediaSample) // delivered before the pause took effect
        type = NextEvent(stream.Get());
    EXPECT_EQ(type, MEStreamPaused);
    Sleep(1000);
    ComPtr<IMFMediaEvent> early;
    EXPECT_EQ(stream->GetEvent(MF_EVENT_FLAG_NO_WAIT, &early), MF_E_NO_EVENTS_AVAILABLE)
        << "nothing is delivered while paused";

    auto again = StartAndTakeStream(source.Get(), MEUpdatedStream);
    const ULONGLONG resumed = GetTickCount64();
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
        MediaEventType got = NextEvent(stream.Get());
        if (got == MEMediaSample && i == 0)
            got = NextEvent(stream.Get()); // the held request's sample, if any
        ASSERT_EQ(got, MEMediaSample) << i;
    }
    // Six slots after a pause of a second are still about 40 ms apart.
    EXPECT_GE(GetTickCount64() - resumed, 150u);
    source->Shutdown();
}

// The client may shut the source down and let go of it while a request is
// waiting for its frame: the request keeps the source alive until it
// returns, and then everything is freed.
TEST_F(MFSourceLifecycle, ShutdownAndReleaseDuringARequestFreeEverythingAfterIt)
{
    const std::wstring name = UniqueBlockName(L"release");
    tamseltest::TestWriter writer(name, 4096 + 64 * 48 * 4);
    writer.Publish(MEDIASUBTYPE_RGB32, 64 * 48 * 4, 64, 48, 32);
    writer.StartRecord(1000000); // one frame a second: the next request waits
    writer.WriteRecordedFrame(64 * 48 * 4, 1, 1000000);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        auto source = CreateSource(7, name);
        auto stream = StartAndTakeStream(source.Get(), MENewStream);
        ASSERT_TRUE(stream);
        ASSERT_EQ(stream->RequestSample(nullptr), S_OK);
        ASSERT_EQ(NextEvent(stream.Get()), MEMediaSample);
        IMFMediaStream* raw = stream.Detach();
        HRESULT answered = S_OK;
        std::thread waiting([&] {
            if (round > 0) // round 0: nothing in flight, for comparison
                answered = raw->RequestSample(nullptr);
        });
        Sleep(round == 5 ? 0 : 50 * round);
        ASSERT_EQ(source->Shutdown(), S_OK);
        source.Reset();
        waiting.join();
        EXPECT_TRUE(answered == S_OK || answered == MF_E_SHUTDOWN) << std::hex << answered;
        raw->Release();
        EXPECT_TRUE(ModuleIsIdle());
    }
}

} // namespace
