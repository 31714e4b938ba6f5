// One grab, as a client application of either framework would make it: a
// DirectShow device -> Sample Grabber -> Null Renderer in a filter graph, or
// a Media Foundation camera source behind a source reader. Both hand every
// frame to the same checks.
#pragma once

#include "tools/camgrab/FrameCheck.h"
#include "tools/camgrab/Options.h"

#include <cwchar>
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
    uint64_t timeSkipped = 0;        // a receive-only grab's skips, told from the sample times
    uint64_t lastOtherBytes = 0;     // a receive-only grab's last sample not of the format's size
};

// The DirectShow device named by options.device.
GrabResult Grab(const Options& options);

// The Media Foundation camera of channel options.mfChannel.
GrabResult GrabMediaFoundation(const Options& options);

inline std::wstring HrText(const wchar_t* what, HRESULT hr)
{
    wchar_t text[200];
    std::swprintf(text, 200, L"%ls (error %08lX)", what, static_cast<unsigned long>(hr));
    return text;
}
