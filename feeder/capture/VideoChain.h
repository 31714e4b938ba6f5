// One channel's DirectShow pipeline: a camera filter connected to this
// chain's renderer inside a filter graph of its own. The graph only connects
// the two filters; the chain runs and stops them itself, renderer first on
// start and camera first on stop.
#pragma once

#include "shared/ISharedMemConfig.h"

#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>

class VideoChain
{
public:
    enum ChainState : std::int32_t
    {
        Idle = 0,    // no graph built
        Built = 1,   // graph built and connected, filters not running
        Running = 2, // both filters running
    };

    VideoChain() = default;
    VideoChain(const VideoChain&) = delete;
    VideoChain& operator=(const VideoChain&) = delete;

    // Takes the camera for the next start. False, with nothing changed, when
    // the chain runs with another camera; a Built chain drops its graph.
    bool setCamera(Microsoft::WRL::ComPtr<IBaseFilter> newCamera);

    // Applies stream capability capabilityIndex of the camera's first pin
    // (handed to the camera unchanged, -1 included). True when applied.
    bool setVideoFormat(int capabilityIndex);

    // Builds the graph when needed, then runs the renderer and the camera.
    // A success code (the camera's Run result) means the chain is running.
    HRESULT buildAndRun();

    // Stops camera then renderer and drops the graph; S_FALSE when the chain
    // was not running.
    HRESULT stop();

    // Stops both filters and releases every reference (used once at exit).
    void shutdown();

    // Members in record order; destroyed (released) in reverse order.
    ChainState state = Idle;
    Microsoft::WRL::ComPtr<IBaseFilter> renderer;
    Microsoft::WRL::ComPtr<IBaseFilter> camera;
    Microsoft::WRL::ComPtr<ISharedMemConfig> rendererConfig;
    Microsoft::WRL::ComPtr<IMediaControl> graph;
    Microsoft::WRL::ComPtr<ICaptureGraphBuilder2> captureBuilder;

private:
    HRESULT createGraphObjects();
    HRESULT buildGraph();
    void releaseGraph();
};

// Two references denote the same camera when the pointers are equal or their
// IUnknown (COM identity) is.
bool sameCamera(IBaseFilter* a, IBaseFilter* b);
