// The test source and renderer inside Wine's filter graph manager, against
// Wine's own filters.
#include <qedit.h>
#include <vector>
#include "tests/dshow/test_stream_sink.h"
#include "tests/dshow/test_support.h"

namespace {

// qedit.h declares the Sample Grabber's interfaces but not these classes.
constexpr CLSID kClsidSampleGrabber = {0xc1f400a0, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};
constexpr CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// Serves both as the source's sample limit and as the number of start times expected, so the two
// stay in step.
constexpr LONG kSamples = 10;
// Bounds each wait for completion, so that a stalled graph fails the test instead of hanging it.
constexpr LONG kCompletionTimeoutMs = 30000;

// Records the start time of every sample that passes the Sample Grabber.
class TimeRecorder : public ISampleGrabberCB
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISampleGrabberCB)) {
            *ppv = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the recorder lives on the test's stack and is never deleted
    // through Release. QueryInterface can therefore hand out the pointer without AddRef, but the
    // recorder must outlive its use by the grabber.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override
    {
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        // Samples arrive on the streaming thread while the test reads from its own, so both sides
        // take the lock.
        CAutoLock hold(&lock);
        starts.push_back(start);
        return S_OK;
    }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    // Returns a copy made under the lock, so the caller can compare it while samples may still be
    // arriving.
    std::vector<REFERENCE_TIME> Starts()
    {
        CAutoLock hold(&lock);
        return starts;
    }

private:
    CCritSec lock;
    std::vector<REFERENCE_TIME> starts;
};

// Times count from zero: ten samples start at 0, 1, 2 and so on up to 9 frame intervals.
std::vector<REFERENCE_TIME> ExpectedStarts(LONG count)
{
    std::vector<REFERENCE_TIME> starts;
    for (LONG i = 0; i < count; ++i)
        starts.push_back(i * kDefaultFrameInterval);
    return starts;
}

// Each test starts with a graph that holds only the unconnected source, then adds and connects
// what it needs.
class KitGraphTest : public ComTest
{
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        ASSERT_HRESULT_SUCCEEDED(
            CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
        source = NewTestSource(&rawSource);
        ASSERT_TRUE(source);
        ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(source.Get(), L"Source"));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion, so the graph may be missing or still
        // running. It is stopped before the references go, and these are dropped before the base
        // class tears down.
        if (graph) {
            ComPtr<IMediaControl> control;
            graph.As(&control);
            control->Stop();
        }
        source.Reset();
        graph.Reset();
        ComTest::TearDown();
    }

    // Uses EXPECT because a fatal assertion can't be used in a function that returns a value. The
    // result is null when creation fails, so callers check it before use.
    ComPtr<IBaseFilter> AddWineFilter(REFCLSID clsid, LPCWSTR name)
    {
        ComPtr<IBaseFilter> filter;
        EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)));
        if (filter) {
            EXPECT_HRESULT_SUCCEEDED(graph->AddFilter(filter.Get(), name));
        }
        return filter;
    }

    // A kit test renderer in the graph, not connected yet.
    ComPtr<IBaseFilter> AddTestRenderer(TestRenderer** raw)
    {
        ComPtr<IBaseFilter> renderer = NewTestRenderer(raw);
        EXPECT_HRESULT_SUCCEEDED(graph->AddFilter(renderer.Get(), L"Renderer"));
        return renderer;
    }

    // Runs the graph until every renderer reports the end of the stream.
    void RunToCompletion()
    {
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
        // A failed ASSERT leaves only this function; the calling test still goes on to its own
        // checks.
        ASSERT_HRESULT_SUCCEEDED(
            graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));
        ASSERT_HRESULT_SUCCEEDED(control->Run());
        long code = 0;
        // S_OK means that the graph finished in time; the code then tells completion apart from an
        // abort by the user or an error.
        ASSERT_EQ(S_OK, events->WaitForCompletion(kCompletionTimeoutMs, &code));
        EXPECT_EQ(EC_COMPLETE, code);
        ASSERT_HRESULT_SUCCEEDED(control->Stop());
    }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> source;
    TestSource* rawSource = nullptr;
};

TEST_F(KitGraphTest, SampleGrabberSeesEverySampleOneFrameIntervalApart)
{
    // The limit gives the stream an end; without one, RunToCompletion would have nothing to wait
    // for.
    rawSource->SetSampleLimit(kSamples);
    ComPtr<IBaseFilter> grabberFilter = AddWineFilter(kClsidSampleGrabber, L"Grabber");
    ComPtr<IBaseFilter> nullRenderer = AddWineFilter(kClsidNullRenderer, L"Null");
    ASSERT_TRUE(grabberFilter && nullRenderer);

    ComPtr<ISampleGrabber> grabber;
    ASSERT_HRESULT_SUCCEEDED(grabberFilter.As(&grabber));
    // Only the major type and subtype are filled in, which leaves size and frame rate open. It is
    // set before connecting, since it restricts what the grabber's input accepts.
    CMediaType wanted(&MEDIATYPE_Video);
    wanted.SetSubtype(&MEDIASUBTYPE_RGB32);
    ASSERT_HRESULT_SUCCEEDED(grabber->SetMediaType(&wanted));
    TimeRecorder recorder;
    // Zero selects SampleCB, which gets the sample with its times; 1 would select BufferCB, which
    // the recorder does not implement.
    ASSERT_HRESULT_SUCCEEDED(grabber->SetCallback(&recorder, 0));

    ASSERT_HRESULT_SUCCEEDED(
        graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), FindPin(grabberFilter.Get(), PINDIR_INPUT).Get()));
    ASSERT_HRESULT_SUCCEEDED(graph->Connect(FindPin(grabberFilter.Get(), PINDIR_OUTPUT).Get(),
                                            FindPin(nullRenderer.Get(), PINDIR_INPUT).Get()));

    AM_MEDIA_TYPE connected = {};
    ASSERT_HRESULT_SUCCEEDED(grabber->GetConnectedMediaType(&connected));
    EXPECT_TRUE(IsEqualGUID(connected.subtype, MEDIASUBTYPE_RGB32));
    // The structure is on the stack, so only its format block is freed, unlike with
    // DeleteMediaType.
    FreeMediaType(connected);

    RunToCompletion();
    EXPECT_EQ(ExpectedStarts(kSamples), recorder.Starts());
    // The recorder is declared after `grabber` and so destroyed first; the callback must be
    // cleared while it still exists.
    grabber->SetCallback(nullptr, 0);
}

TEST_F(KitGraphTest, IntelligentConnectDeliversEverySampleToTheKitRenderer)
{
    rawSource->SetSampleLimit(kSamples);
    TestRenderer* rawRenderer = nullptr;
    ComPtr<IBaseFilter> renderer = AddTestRenderer(&rawRenderer);

    ASSERT_HRESULT_SUCCEEDED(
        graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), FindPin(renderer.Get(), PINDIR_INPUT).Get()));
    RunToCompletion();
    EXPECT_EQ(ExpectedStarts(kSamples), rawRenderer->StartTimes());
    // A single run must start and stop streaming exactly once, not once for each state change on
    // the way.
    EXPECT_EQ(1, rawRenderer->StreamingStarts());
    EXPECT_EQ(1, rawRenderer->StreamingStops());
}

TEST_F(KitGraphTest, EndOfStreamWhilePausedCompletesOnRun)
{
    rawSource->SetSampleLimit(kSamples);
    TestRenderer* rawRenderer = nullptr;
    ComPtr<IBaseFilter> renderer = AddTestRenderer(&rawRenderer);
    ASSERT_HRESULT_SUCCEEDED(
        graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), FindPin(renderer.Get(), PINDIR_INPUT).Get()));
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
    ASSERT_HRESULT_SUCCEEDED(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf())));
    ASSERT_HRESULT_SUCCEEDED(control->Pause());
    // The kit's renderer takes samples while paused; the stream ends unseen.
    for (int i = 0; i < 3000 && rawRenderer->StartTimes().size() < size_t(kSamples); ++i)
        Sleep(10);
    // The wait above gives up after 3000 rounds of 10 ms, about 30 seconds; this check then fails
    // with the times that did arrive.
    ASSERT_EQ(ExpectedStarts(kSamples), rawRenderer->StartTimes());
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // A timeout of zero empties the queue without waiting. Completion must not be reported while
    // the graph is only paused, even though all ten samples have been taken.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        EXPECT_NE(EC_COMPLETE, code);
        // Event parameters can own memory, so each fetched event is freed whatever its code.
        events->FreeEventParams(code, first, second);
    }
    // The stream has already ended, so this run has no new samples to wait for and must deliver
    // the completion held back during the pause.
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    ASSERT_EQ(S_OK, events->WaitForCompletion(kCompletionTimeoutMs, &code));
    EXPECT_EQ(EC_COMPLETE, code);
}

TEST_F(KitGraphTest, CaptureGraphBuilderFindsTheCapturePin)
{
    rawSource->SetSampleLimit(kSamples);
    TestRenderer* rawRenderer = nullptr;
    ComPtr<IBaseFilter> renderer = AddTestRenderer(&rawRenderer);

    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)));
    ASSERT_HRESULT_SUCCEEDED(builder->SetFiltergraph(graph.Get()));
    // The pin is chosen by category and major type, so this depends on the source answering the
    // capture category. The null argument means no filter, such as a compressor, is asked for in
    // between.
    ASSERT_HRESULT_SUCCEEDED(
        builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, source.Get(), nullptr, renderer.Get()));

    // The builder may put a tee between them; both ends must be connected.
    ComPtr<IPin> peer;
    EXPECT_HRESULT_SUCCEEDED(FindPin(source.Get(), PINDIR_OUTPUT)->ConnectedTo(&peer));
    EXPECT_TRUE(rawRenderer->InputPin()->IsConnected());

    RunToCompletion();
    EXPECT_EQ(ExpectedStarts(kSamples), rawRenderer->StartTimes());
}

// Wine's AVI Mux writes to its output through IStream on the downstream pin,
// which here is a kit-built sink that keeps the bytes.
TEST_F(KitGraphTest, AviMuxAcceptsTheSourceSamples)
{
    rawSource->SetSampleLimit(kSamples);
    ComPtr<IBaseFilter> mux = AddWineFilter(CLSID_AviDest, L"Mux");
    ASSERT_TRUE(mux);
    HRESULT hr = S_OK;
    auto* sink = new TestStreamSink(&hr);
    ComPtr<IBaseFilter> sinkFilter;
    // `sink` itself is a plain pointer; `sinkFilter` holds the reference that keeps it valid until
    // the bytes are read at the end.
    ASSERT_HRESULT_SUCCEEDED(sink->NonDelegatingQueryInterface(IID_PPV_ARGS(&sinkFilter)));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(sinkFilter.Get(), L"Sink"));

    // Wine 8's mux starts only in full interleaving.
    IConfigInterleaving* interleaving = nullptr;
    ASSERT_HRESULT_SUCCEEDED(mux->QueryInterface(IID_IConfigInterleaving, reinterpret_cast<void**>(&interleaving)));
    EXPECT_HRESULT_SUCCEEDED(interleaving->put_Mode(INTERLEAVE_FULL));
    interleaving->Release();
    // Output first: Wine's mux reconnects connected inputs when its output
    // connects, and fails doing so.
    ASSERT_HRESULT_SUCCEEDED(
        graph->Connect(FindPin(mux.Get(), PINDIR_OUTPUT).Get(), FindPin(sinkFilter.Get(), PINDIR_INPUT).Get()));
    // Kept in a variable because the same pin is asked for its peer after connecting.
    ComPtr<IPin> output = FindPin(source.Get(), PINDIR_OUTPUT);
    ASSERT_HRESULT_SUCCEEDED(graph->Connect(output.Get(), FindPin(mux.Get(), PINDIR_INPUT).Get()));
    ComPtr<IPin> peer;
    ASSERT_HRESULT_SUCCEEDED(output->ConnectedTo(&peer));

    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    // The mux takes samples as they come; wait for the source to finish.
    LONG delivered = 0;
    // Completion is not awaited here: the loop polls the source's delivered count instead, for
    // about 30 seconds at most.
    for (int i = 0; i < 3000 && delivered < kSamples; ++i) {
        Sleep(10);
        rawSource->GetDelivered(&delivered);
    }
    // Stopping comes before reading the bytes, so the mux has ended its writing by then.
    ASSERT_HRESULT_SUCCEEDED(control->Stop());
    EXPECT_EQ(kSamples, delivered);
    std::vector<BYTE> file = sink->pin->Bytes();
    // Ten uncompressed frames at 4 bytes a pixel are the least the file can hold; headers and
    // index come on top, hence no exact size.
    ASSERT_GE(file.size(), size_t(kSamples * kTestWidth * kTestHeight * 4));
    // A RIFF file opens with its tag, then a 4-byte size, then the form type, which is why the
    // second tag is looked for at byte 8.
    EXPECT_EQ(0, memcmp(file.data(), "RIFF", 4));
    EXPECT_EQ(0, memcmp(file.data() + 8, "AVI ", 4));
}

TEST_F(KitGraphTest, SourcePinEnumeratesItsTypeAndAnswersCaptureCategory)
{
    ComPtr<IPin> pin = FindPin(source.Get(), PINDIR_OUTPUT);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_HRESULT_SUCCEEDED(pin->EnumMediaTypes(&types));
    // Room for two shows that the pin offers exactly one type: the second slot stays empty and
    // Next answers S_FALSE.
    AM_MEDIA_TYPE* fetched[2] = {};
    ULONG count = 0;
    EXPECT_EQ(S_FALSE, types->Next(2, fetched, &count));
    ASSERT_EQ(1u, count);
    EXPECT_TRUE(IsEqualGUID(fetched[0]->subtype, MEDIASUBTYPE_RGB32));
    DeleteMediaType(fetched[0]);

    ComPtr<IKsPropertySet> properties;
    ASSERT_HRESULT_SUCCEEDED(pin.As(&properties));
    // Starts as GUID_NULL, so the comparison can succeed only if Get has written the category.
    GUID category = GUID_NULL;
    DWORD returned = 0;
    ASSERT_HRESULT_SUCCEEDED(
        properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned));
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));

    LPWSTR id = nullptr;
    ASSERT_HRESULT_SUCCEEDED(pin->QueryId(&id));
    ComPtr<IPin> found;
    // The id must lead back to the very same pin, which is what lets an application store an id
    // and find the pin by it.
    EXPECT_HRESULT_SUCCEEDED(source->FindPin(id, &found));
    EXPECT_EQ(pin.Get(), found.Get());
    // QueryId allocates the string with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(id);
}

} // namespace
