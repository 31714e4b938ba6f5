// One grab: device -> Sample Grabber -> Null Renderer in a filter graph,
// frames checked as they arrive on the device's streaming thread.
#pragma once

#include "tools/camgrab/FrameCheck.h"
#include "tools/camgrab/Options.h"

#include <string>
#include <vector>

enum class GrabStatus
{
    Done,
    NoDevice,
    FormatRefused,
    TimedOut,
    Failed
};

struct GrabResult
{
    GrabStatus status = GrabStatus::Failed;
    std::wstring message; // why, when not Done
    VideoFormat format;
    FrameStats stats;
    std::vector<std::wstring> saved; // files written
    double cpuMsPerFrame = 0;        // process CPU time between the first and the last frame
    double copyMsPerFrame = 0;       // one plain memcpy of a frame, measured in this process
};

GrabResult Grab(const Options& options);
