/*
 * Drives a VideoChain through Idle, Built and Running with fixture filters in place of real
 * devices, and checks what each start, stop, camera change and shutdown leaves behind. A test
 * gives the chain a renderer and a camera, calls buildAndRun, then compares the returned HRESULT,
 * the state, the pointers still held and the log text. The fixture filters count the calls they
 * receive, which shows whether a graph was reused or built anew. The log recorder is shared by the
 * whole process and emptied by take(), so a check sees just the lines logged since the previous
 * take().
 */
#include "tests/capture/CaptureTestSupport.h"
#include "tests/capture/fixtures/FixtureIds.h"
#include "shared/SharedVideoHeader.h"
#include "feeder/capture/VideoChain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// The counts add up over a filter's lifetime and are not reset between starts, so a test compares
// two snapshots or expects the running total.
struct Counts
{
    LONG runs = 0;
    LONG stops = 0;
    LONG joins = 0;
};

// A filter that does not answer for IFixtureProbe yields zeros, so an expected 0 means something
// only for a fixture class that has the probe. The filter must not be null.
Counts countsOf(IBaseFilter* filter)
{
    Counts counts;
    ComPtr<IFixtureProbe> probe;
    if (SUCCEEDED(filter->QueryInterface(IID_PPV_ARGS(&probe))))
        probe->Counters(&counts.runs, &counts.stops, &counts.joins);
    return counts;
}

// The HRESULT is dropped: a class that cannot be created shows up as an empty pointer, which
// callers have to check. COM must already be initialised on this thread.
ComPtr<IBaseFilter> create(REFCLSID clsid)
{
    ComPtr<IBaseFilter> filter;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter));
    return filter;
}

class CaptureVideoChain : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body.
        ASSERT_HRESULT_SUCCEEDED(com.Result());
        // Drops lines left by an earlier test, which would otherwise break the exact log
        // comparisons.
        LogRecorder::instance().take();
    }
    // Also runs when an ASSERT left the body early with a running graph, and after a test that
    // already called shutdown, so a second shutdown has to be harmless.
    void TearDown() override { chain.shutdown(); }

    // A chain with a renderer of the given class, as discovery leaves it.
    void giveRenderer(REFCLSID clsid)
    {
        chain.renderer = create(clsid);
        // This ASSERT returns from the helper only; the calling test goes on.
        ASSERT_TRUE(chain.renderer);
        chain.renderer.As(&chain.rendererConfig);
    }

    // Declared before chain so that it is destroyed after it: the chain's COM pointers must be
    // released while COM is still initialised.
    ComScope com;
    VideoChain chain;
};

TEST_F(CaptureVideoChain, StartTwiceWhileRunningLeavesFiltersAlone)
{
    giveRenderer(CLSID_ConfigRenderer);
    ComPtr<IBaseFilter> camera = create(CLSID_FormatsCamera);
    ASSERT_TRUE(camera);
    ASSERT_TRUE(chain.setCamera(camera));
    EXPECT_TRUE(chain.setVideoFormat(0));
    ASSERT_EQ(chain.buildAndRun(), S_OK);
    ASSERT_EQ(chain.state, VideoChain::Running);
    // Taken after the first start, so the comparison below does not depend on how many joins
    // building the graph causes.
    const Counts before = countsOf(chain.renderer.Get());

    EXPECT_TRUE(chain.setCamera(camera)) << "the same camera is accepted";
    EXPECT_EQ(chain.buildAndRun(), S_OK);
    const Counts after = countsOf(chain.renderer.Get());
    EXPECT_EQ(after.runs, before.runs);
    EXPECT_EQ(after.joins, before.joins);
    EXPECT_EQ(countsOf(camera.Get()).runs, 1);

    EXPECT_EQ(chain.stop(), S_OK);
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_FALSE(chain.graph);
    EXPECT_FALSE(chain.captureBuilder);
    EXPECT_TRUE(chain.camera && chain.renderer && chain.rendererConfig) << "filters stay with the chain";
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}

// Covers both idle cases, without a camera and with one. S_FALSE tells "nothing was running" apart
// from the S_OK of a real stop.
TEST_F(CaptureVideoChain, StopOnChainThatNeverRanDoesNothing)
{
    giveRenderer(CLSID_ConfigRenderer);
    EXPECT_EQ(chain.stop(), S_FALSE);
    ASSERT_TRUE(chain.setCamera(create(CLSID_FormatsCamera)));
    EXPECT_EQ(chain.stop(), S_FALSE);
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_EQ(countsOf(chain.renderer.Get()).stops, 0);
    EXPECT_EQ(countsOf(chain.camera.Get()).stops, 0);
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}

// The renderer is started before the camera. When it refuses, nothing is running yet, so the
// connected graph can stay for another try.
TEST_F(CaptureVideoChain, RefusingRendererKeepsTheBuiltGraph)
{
    giveRenderer(CLSID_RefusingRenderer);
    ASSERT_TRUE(chain.setCamera(create(CLSID_FormatsCamera)));

    EXPECT_EQ(chain.buildAndRun(), E_FAIL);
    EXPECT_EQ(chain.state, VideoChain::Built);
    ASSERT_TRUE(chain.graph);
    EXPECT_EQ(LogRecorder::instance().take(), std::vector<std::string>{"Cannot run Renderer, error 80004005h."});

    EXPECT_EQ(chain.buildAndRun(), E_FAIL);
    EXPECT_EQ(chain.state, VideoChain::Built);
    const Counts renderer = countsOf(chain.renderer.Get());
    EXPECT_EQ(renderer.runs, 2) << "Run is tried again";
    EXPECT_EQ(renderer.joins, 1) << "on the same graph";
    EXPECT_EQ(countsOf(chain.camera.Get()).runs, 0) << "the camera is never run";
    EXPECT_EQ(chain.stop(), S_FALSE) << "a Built chain is not running";
}

// Here the renderer already runs when the camera refuses, so the chain has to undo that start and
// falls back to Idle instead of Built.
TEST_F(CaptureVideoChain, RefusingCameraIsStoppedWithTheRendererAndTheGraphDropped)
{
    giveRenderer(CLSID_ConfigRenderer);
    ASSERT_TRUE(chain.setCamera(create(CLSID_RefusingCamera)));

    EXPECT_EQ(chain.buildAndRun(), E_FAIL);
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_FALSE(chain.graph);
    EXPECT_FALSE(chain.captureBuilder);
    EXPECT_EQ(LogRecorder::instance().take(), std::vector<std::string>{"Cannot run Camera, error 80004005h."});
    const Counts renderer = countsOf(chain.renderer.Get());
    EXPECT_EQ(renderer.runs, 1);
    // Only a lower bound, since the exact number of Stop calls is not part of what is tested.
    EXPECT_GE(renderer.stops, 1) << "the renderer was stopped again";
    EXPECT_GE(countsOf(chain.camera.Get()).stops, 1);

    EXPECT_EQ(chain.buildAndRun(), E_FAIL);
    EXPECT_EQ(countsOf(chain.renderer.Get()).joins, 2) << "the next start builds a new graph";
}

TEST_F(CaptureVideoChain, FailedConnectDropsTheGraphButKeepsTheFilters)
{
    // A second camera in the renderer's place: its first pin is an output pin.
    chain.renderer = create(CLSID_FormatsCamera);
    ASSERT_TRUE(chain.setCamera(create(CLSID_FormatsCamera)));

    // The code is kept because the connect error is not fixed here; the expected log line is made
    // from it.
    const HRESULT hr = chain.buildAndRun();
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_FALSE(chain.graph);
    EXPECT_FALSE(chain.captureBuilder);
    EXPECT_TRUE(chain.camera && chain.renderer);
    // The longest text is 44 characters, 8 hex digits, "h." and the terminator, 55 bytes in all.
    char expected[80];
    sprintf(expected, "Cannot connect renderer with grabber, error %Xh.", static_cast<unsigned>(hr));
    EXPECT_EQ(LogRecorder::instance().take(), std::vector<std::string>{expected});
    EXPECT_EQ(countsOf(chain.camera.Get()).runs, 0);
}

TEST_F(CaptureVideoChain, CameraChangeDropsBuiltGraphAndIsRefusedWhileRunning)
{
    // The refusing renderer is the means to hold the chain in Built, with a graph but not running.
    giveRenderer(CLSID_RefusingRenderer);
    ComPtr<IBaseFilter> first = create(CLSID_FormatsCamera);
    ComPtr<IBaseFilter> second = create(CLSID_FormatsCamera);
    ASSERT_TRUE(chain.setCamera(first));
    chain.buildAndRun();
    ASSERT_EQ(chain.state, VideoChain::Built);

    EXPECT_TRUE(chain.setCamera(second));
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_FALSE(chain.graph);
    EXPECT_FALSE(chain.captureBuilder);
    EXPECT_EQ(chain.camera.Get(), second.Get());

    // The chain is Idle again after the camera change, so the next start builds a graph with this
    // renderer.
    giveRenderer(CLSID_ConfigRenderer);
    ASSERT_EQ(chain.buildAndRun(), S_OK);
    EXPECT_FALSE(chain.setCamera(first)) << "a running chain keeps its camera";
    EXPECT_EQ(chain.camera.Get(), second.Get());
    EXPECT_EQ(chain.state, VideoChain::Running);
    EXPECT_FALSE(chain.setCamera(nullptr)) << "nor drops it";
    EXPECT_EQ(chain.stop(), S_OK);
}

// The chain does no range check of its own: even -1 reaches the camera, whose error is then
// logged. Index 2 gets past GetStreamCaps and fails only when the format is set, hence its
// different message. No renderer is needed for this.
TEST_F(CaptureVideoChain, CapabilityIndexGoesToTheCameraUnchanged)
{
    ASSERT_TRUE(chain.setCamera(create(CLSID_FormatsCamera)));
    ComPtr<IFixtureProbe> probe;
    ASSERT_HRESULT_SUCCEEDED(chain.camera.As(&probe));
    struct Case
    {
        int index;
        bool applied;
        std::vector<std::string> log;
    } cases[] = {
        {0, true, {}},
        {-1, false, {"Cannot call GetStreamCaps(-1), error 80070057h."}},
        {1, false, {"Cannot call GetStreamCaps(1), error 80004005h."}},
        {2, false, {"Cannot set video format on idx:2, error 80070057h."}}, // a wave format
        {99, false, {"Cannot call GetStreamCaps(99), error 80070057h."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chain.setVideoFormat(c.index), c.applied) << c.index;
        int asked = 0;
        probe->LastCapsIndex(&asked);
        EXPECT_EQ(asked, c.index);
        // take() empties the recorder, so each row sees its own lines only.
        EXPECT_EQ(LogRecorder::instance().take(), c.log) << c.index;
    }

    VideoChain empty;
    EXPECT_FALSE(empty.setVideoFormat(0)) << "no camera";
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}

TEST_F(CaptureVideoChain, ShutdownReleasesAndStopsEverything)
{
    ComPtr<IBaseFilter> camera = create(CLSID_FormatsCamera);
    ComPtr<IBaseFilter> renderer = create(CLSID_ConfigRenderer);
    ASSERT_TRUE(camera && renderer);
    // Taken before the chain sees the filters. Equal counts after shutdown prove that the chain
    // and its graph gave back every reference, while the local pointers keep the filters alive for
    // the state checks.
    const ULONG cameraBaseline = referenceCount(camera.Get());
    const ULONG rendererBaseline = referenceCount(renderer.Get());

    chain.renderer = renderer;
    renderer.As(&chain.rendererConfig);
    ASSERT_TRUE(chain.setCamera(camera));
    ASSERT_EQ(chain.buildAndRun(), S_OK);

    // Called on a running chain without stop() first, so shutdown has to stop the filters itself.
    chain.shutdown();
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_FALSE(chain.camera || chain.renderer || chain.rendererConfig || chain.graph || chain.captureBuilder);
    EXPECT_EQ(referenceCount(camera.Get()), cameraBaseline);
    EXPECT_EQ(referenceCount(renderer.Get()), rendererBaseline);
    // Starts at the opposite value, so the camera check passes only if GetState really writes
    // State_Stopped.
    FILTER_STATE state = State_Running;
    EXPECT_HRESULT_SUCCEEDED(camera->GetState(0, &state));
    EXPECT_EQ(state, State_Stopped);
    EXPECT_HRESULT_SUCCEEDED(renderer->GetState(0, &state));
    EXPECT_EQ(state, State_Stopped);
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}

TEST(CaptureSameCamera, IdentityDecides)
{
    // This test has no fixture, so it opens COM itself, ahead of the pointers that must be
    // released before it closes.
    ComScope com;
    ComPtr<IBaseFilter> one = create(CLSID_FormatsCamera);
    ComPtr<IBaseFilter> other = create(CLSID_FormatsCamera);
    ASSERT_TRUE(one && other);
    EXPECT_TRUE(sameCamera(one.Get(), one.Get()));
    // Two instances of one class count as different cameras; two nulls count as the same.
    EXPECT_FALSE(sameCamera(one.Get(), other.Get()));
    EXPECT_FALSE(sameCamera(one.Get(), nullptr));
    EXPECT_TRUE(sameCamera(nullptr, nullptr));
}

#if defined(PATTERNCAM_DLL) && defined(RENDERER_DLL)
// Frames reach the named block while the chain runs.
TEST_F(CaptureVideoChain, PatternCameraFeedsTheSharedBlock)
{
    ScopedServer patternCamera(PATTERNCAM_DLL, kPatternCamera);
    ScopedServer sharedMemServer(RENDERER_DLL, kSharedMemServer);
    ASSERT_HRESULT_SUCCEEDED(patternCamera.hr);
    ASSERT_HRESULT_SUCCEEDED(sharedMemServer.hr);

    giveRenderer(kSharedMemServer);
    ASSERT_TRUE(chain.rendererConfig);
    const wchar_t blockName[] = L"CaptureChainTestBlock";
    BSTR name = SysAllocString(blockName);
    chain.rendererConfig->SetBlockName(name);
    // The caller owns a BSTR passed as an input argument and frees it after the call.
    SysFreeString(name);
    ASSERT_TRUE(chain.setCamera(create(kPatternCamera)));
    // Capability 5 is 320 by 240 top-down: the block shows the applied format.
    EXPECT_TRUE(chain.setVideoFormat(5));

    ASSERT_HRESULT_SUCCEEDED(chain.buildAndRun());
    EXPECT_EQ(chain.state, VideoChain::Running);

    // Wait (bounded) for the renderer to publish a frame.
    SharedVideoHeader header{};
    // Width stays 0 until a published header is read. 600 attempts of 50 ms give the renderer
    // about 30 seconds before the checks below fail.
    for (int attempt = 0; attempt < 600 && header.width == 0; ++attempt) {
        Sleep(50);
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, blockName);
        // The block may not exist yet, so a failed open just means another attempt.
        if (!mapping)
            continue;
        if (void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof header)) {
            // Copied out, because the view is unmapped before the fields are checked.
            header = *static_cast<const SharedVideoHeader*>(view);
            UnmapViewOfFile(view);
        }
        CloseHandle(mapping);
    }
    EXPECT_EQ(header.width, 320);
    EXPECT_GT(header.frameSize, 0u);

    EXPECT_EQ(chain.stop(), S_OK);
    EXPECT_EQ(chain.state, VideoChain::Idle);
    EXPECT_TRUE(LogRecorder::instance().take().empty());
}
#endif

} // namespace
