// Many state changes and graph teardowns: no deadlock, and no thread or
// handle left behind by the streaming threads.
#include "tests/dshow/test_support.h"

namespace {

constexpr int kCycles = 100;
// Wine's graph manager may keep a handle or two of its own (its pool grows
// with use); a leak in the kit would grow with the cycles.
constexpr LONG kWineHandleSlack = 4;
constexpr CLSID kClsidNullRenderer = {0xc1f400a4, 0x3f08, 0x11d3, {0x9f, 0x0b, 0x00, 0x60, 0x08, 0x03, 0x9e, 0x37}};

// A graph of the test source and a renderer: Wine's Null Renderer, which
// blocks the source's Receive calls while paused, or the kit's own.
ComPtr<IGraphBuilder> BuildGraph(TestSource** rawSource, bool wineRenderer = true)
{
    ComPtr<IGraphBuilder> graph;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph))))
        return nullptr;
    ComPtr<IBaseFilter> source = NewTestSource(rawSource);
    ComPtr<IBaseFilter> renderer;
    if (!wineRenderer)
        renderer = NewTestRenderer();
    else if (FAILED(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer))))
        return nullptr;
    if (FAILED(graph->AddFilter(source.Get(), L"Source")) || FAILED(graph->AddFilter(renderer.Get(), L"Null")))
        return nullptr;
    if (FAILED(graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), FindPin(renderer.Get(), PINDIR_INPUT).Get())))
        return nullptr;
    return graph;
}

class KitLifecycleTest : public ComTest
{
protected:
    // One graph through the whole path first, so that Wine's own lazily
    // started threads are in the baseline.
    void SetUp() override
    {
        ComTest::SetUp();
        RunPauseStopOnce(true);
        // At most: on a busy machine a thread that has returned can still be
        // listed for a while, so the baseline may count one that is going.
        baselineThreads = KitThreadCount();
        baselineHandles = HandleCount();
    }

    // A graph released while running renders with the kit's renderer: with
    // Wine's Null Renderer, Wine 8's system clock at times never finishes its
    // own release after such a graph (its advise thread is not woken).
    void RunPauseStopOnce(bool stop)
    {
        TestSource* raw = nullptr;
        ComPtr<IGraphBuilder> graph = BuildGraph(&raw, /*wineRenderer=*/stop);
        ASSERT_TRUE(graph);
        ComPtr<IMediaControl> control;
        ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
        ASSERT_HRESULT_SUCCEEDED(control->Run());
        ASSERT_HRESULT_SUCCEEDED(control->Pause());
        if (stop) {
            ASSERT_HRESULT_SUCCEEDED(control->Stop());
        } else {
            // Released while running: the graph stops it on the way out.
            ASSERT_HRESULT_SUCCEEDED(control->Run());
        }
    }

    DWORD baselineThreads = 0;
    DWORD baselineHandles = 0;
};

TEST_F(KitLifecycleTest, StreamingThreadLivesInTheMultithreadedApartmentFromPauseToStop)
{
    TestSource* raw = nullptr;
    ComPtr<IGraphBuilder> graph = BuildGraph(&raw, /*wineRenderer=*/false);
    ASSERT_TRUE(graph);
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
    EXPECT_FALSE(raw->stream->ThreadExists());
    ASSERT_HRESULT_SUCCEEDED(control->Pause());
    EXPECT_TRUE(raw->stream->ThreadExists());
    EXPECT_EQ(APTTYPE_MTA, raw->stream->threadApartment);
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    ASSERT_HRESULT_SUCCEEDED(control->Stop());
    EXPECT_FALSE(raw->stream->ThreadExists());
    EXPECT_EQ(1, raw->stream->threadsCreated);
    EXPECT_EQ(1, raw->stream->threadsDestroyed);
}

TEST_F(KitLifecycleTest, RefusedThreadStartFailsThePauseAndLeavesNoThread)
{
    TestSource* raw = nullptr;
    ComPtr<IGraphBuilder> graph = BuildGraph(&raw, /*wineRenderer=*/false);
    ASSERT_TRUE(graph);
    raw->stream->threadCreateResult = E_OUTOFMEMORY;
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
    EXPECT_HRESULT_FAILED(control->Pause());
    EXPECT_FALSE(raw->stream->ThreadExists());
    EXPECT_EQ(1, raw->stream->threadsDestroyed);
    control->Stop();
    // Accepted again once the reason is gone.
    raw->stream->threadCreateResult = S_OK;
    EXPECT_HRESULT_SUCCEEDED(control->Pause());
    EXPECT_TRUE(raw->stream->ThreadExists());
    EXPECT_HRESULT_SUCCEEDED(control->Stop());
}

// The source is stopped while its thread waits for a buffer that the
// downstream filter never gives back.
TEST_F(KitLifecycleTest, StopEndsAThreadWaitingForABuffer)
{
    ComPtr<IGraphBuilder> graph;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)));
    TestSource* rawSource = nullptr;
    TestRenderer* rawRenderer = nullptr;
    ComPtr<IBaseFilter> source = NewTestSource(&rawSource);
    ComPtr<IBaseFilter> renderer = NewTestRenderer(&rawRenderer);
    rawRenderer->HoldSamples();
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(source.Get(), L"Source"));
    ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(renderer.Get(), L"Renderer"));
    ASSERT_HRESULT_SUCCEEDED(
        graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), FindPin(renderer.Get(), PINDIR_INPUT).Get()));
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
    ASSERT_HRESULT_SUCCEEDED(control->Run());
    // Every buffer is held downstream once a few samples have gone.
    for (int i = 0; i < 3000 && rawRenderer->StartTimes().size() < 3; ++i)
        Sleep(10);
    // Give the thread time to reach its wait; it can get no fourth buffer.
    Sleep(50);
    EXPECT_EQ(3u, rawRenderer->StartTimes().size());

    // The source alone, before the graph stops its renderer.
    ASSERT_HRESULT_SUCCEEDED(source->Stop());
    EXPECT_FALSE(rawSource->stream->ThreadExists());
    EXPECT_EQ(1, rawSource->stream->threadsDestroyed);
    rawRenderer->ReleaseHeldSamples();
    ASSERT_HRESULT_SUCCEEDED(control->Stop());
}

TEST_F(KitLifecycleTest, RunPauseStopCyclesLeaveNoThreadOrHandle)
{
    TestSource* raw = nullptr;
    ComPtr<IGraphBuilder> graph = BuildGraph(&raw);
    ASSERT_TRUE(graph);
    ComPtr<IMediaControl> control;
    ASSERT_HRESULT_SUCCEEDED(graph.As(&control));
    for (int i = 0; i < kCycles; ++i) {
        ASSERT_HRESULT_SUCCEEDED(control->Run()) << "cycle " << i;
        ASSERT_HRESULT_SUCCEEDED(control->Pause()) << "cycle " << i;
        ASSERT_HRESULT_SUCCEEDED(control->Stop()) << "cycle " << i;
        ASSERT_FALSE(raw->stream->ThreadExists()) << "cycle " << i;
    }
    EXPECT_EQ(kCycles, raw->stream->threadsCreated);
    control.Reset();
    graph.Reset();
    EXPECT_LE(KitThreadCount(), baselineThreads);
    EXPECT_LE(LONG(HandleCount()), LONG(baselineHandles) + kWineHandleSlack);
}

// Wine 8's graph manager keeps one handle per graph it ever made, filters or
// not; the kit's share is what graphs with its filters keep beyond that.
LONG EmptyGraphHandleGrowth()
{
    LONG before = LONG(HandleCount());
    for (int i = 0; i < kCycles; ++i) {
        ComPtr<IGraphBuilder> graph;
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    }
    return LONG(HandleCount()) - before;
}

TEST_F(KitLifecycleTest, DestroyingRunningGraphsLeavesNoThreadOrHandle)
{
    LONG wineGrowth = EmptyGraphHandleGrowth();
    LONG before = LONG(HandleCount());
    for (int i = 0; i < kCycles; ++i) {
        RunPauseStopOnce(false);
        ASSERT_FALSE(HasFatalFailure()) << "cycle " << i;
    }
    EXPECT_LE(KitThreadCount(), baselineThreads);
    EXPECT_LE(LONG(HandleCount()) - before, wineGrowth + kWineHandleSlack);
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}

} // namespace
