// camgrab: lists the video capture devices, or grabs frames from one of them
// (or from a channel's Media Foundation camera) the way a client application
// would, and reports what arrived.
#include "tools/camgrab/CopyCost.h"
#include "tools/camgrab/Devices.h"
#include "tools/camgrab/Grabber.h"
#include "tools/camgrab/Options.h"

#include "shared/ComScope.h"

#include <cstdio>

namespace {

// wmain returns these values, so a script can tell outcomes apart without reading text. Help, the
// device list and the copy measurement end with kOk, even when the list is empty; a grab's status
// goes through ExitCodeOf, the one source of kNoDevice, kFormatRefused and kTimedOut. Renumbering
// a value changes what callers see.
enum ExitCode
{
    kOk = 0,
    kFailure = 1,
    kUsage = 2,
    kNoDevice = 3,
    kFormatRefused = 4,
    kTimedOut = 5
};

int ListDevices()
{
    const auto devices = ListVideoDevices();
    if (devices.empty())
        std::printf("no video capture devices\n");
    // Friendly names can repeat between devices, so the moniker name follows after a tab to tell
    // them apart.
    for (const auto& device : devices)
        std::printf("%ls\t%ls\n", device.friendlyName.c_str(), device.monikerName.c_str());
    return kOk;
}

// Passing true selects the frame-copy variant of the cold measurement. Both output lines put hot
// first although it is measured last, so the arguments must stay in the order hot, cold, streaming
// to match their labels.
int MeasureCopies(uint32_t bytes)
{
    const double cold = MeasureColdCopyMs(bytes);
    const double streaming = MeasureColdCopyMs(bytes, true);
    const double hot = MeasureCopyMs(bytes);
    std::printf("memcpy of %u bytes: %.3f ms from the cache, %.3f ms from memory; the camera's frame copy from "
                "memory %.3f ms\n",
                bytes, hot, cold, streaming);
    std::printf("RESULT memcpy_ms=%.4f memcpy_cold_ms=%.4f frame_copy_cold_ms=%.4f bytes=%u\n", hot, cold, streaming,
                bytes);
    return kOk;
}

// Prints the readable lines, then one RESULT line of key=value pairs. The guards below drop
// readable lines only, so the RESULT keys are the same in every mode. Its format and arguments
// match by position: a new key needs its argument in the same place, cast to the type the format
// names.
void PrintReport(const Options& o, const GrabResult& r)
{
    const FrameStats& s = r.stats;
    // Spans first to last arrival, so the wait for the first frame is not counted: arrivals at
    // 2,000,000 and 4,500,000 us give 2.50 s, and a single frame gives 0.
    const double seconds = (s.lastArrivalUs - s.firstArrivalUs) / 1e6;
    if (o.mfChannel)
        std::printf("device: Media Foundation camera of channel %d\n", o.mfChannel);
    else
        std::printf("device: %ls\n", o.device.c_str());
    std::printf("format: %ls\n", r.format.Describe().c_str());
    std::printf("frames: %llu in %.2f s, %.2f frames/s\n", static_cast<unsigned long long>(s.received), seconds,
                s.FramesPerSecond());
    std::printf("pattern: %llu whole (%llu advancing, %llu repeated, %llu skipped numbers, %llu stale), "
                "%llu torn, %llu fallback, %llu other; numbers %llu..%llu\n",
                static_cast<unsigned long long>(s.pattern), static_cast<unsigned long long>(s.advanced),
                static_cast<unsigned long long>(s.repeated), static_cast<unsigned long long>(s.skipped),
                static_cast<unsigned long long>(s.stale), static_cast<unsigned long long>(s.torn),
                static_cast<unsigned long long>(s.fallback), static_cast<unsigned long long>(s.other),
                static_cast<unsigned long long>(s.firstNumber), static_cast<unsigned long long>(s.lastNumber));
    // Samples not counted in unchecked had another size: 300 received with 298 unchecked leaves 2,
    // and the second line appears only when there are some.
    if (o.receiveOnly) {
        std::printf("receive-only: %llu of the format's size, %llu skipped by the sample times\n",
                    static_cast<unsigned long long>(s.unchecked), static_cast<unsigned long long>(r.timeSkipped));
        if (s.received > s.unchecked)
            std::printf("receive-only: %llu of another size, the last %llu bytes\n",
                        static_cast<unsigned long long>(s.received - s.unchecked),
                        static_cast<unsigned long long>(r.lastOtherBytes));
    }
    if (!s.agesMs.empty())
        std::printf("age: mean %.1f ms, median %.1f ms, 95%% %.1f ms, max %.1f ms\n", s.AgeMean(), s.AgePercentile(50),
                    s.AgePercentile(95), s.AgePercentile(100));
    std::printf("cpu: %.3f ms per frame, memcpy of one frame %.3f ms\n", r.cpuMsPerFrame, r.copyMsPerFrame);
    for (const auto& path : r.saved)
        std::printf("saved: %ls\n", path.c_str());
    // One line for scripts.
    std::printf("RESULT frames=%llu fps=%.3f pattern=%llu advanced=%llu repeated=%llu skipped=%llu stale=%llu "
                "torn=%llu fallback=%llu other=%llu first=%llu last=%llu age_mean_ms=%.3f age_p50_ms=%.3f "
                "age_p95_ms=%.3f age_max_ms=%.3f cpu_ms_per_frame=%.4f memcpy_ms=%.4f width=%d height=%d "
                "subtype=%s age_p99_ms=%.3f receive_only=%d unchecked=%llu time_skipped=%llu\n",
                static_cast<unsigned long long>(s.received), s.FramesPerSecond(),
                static_cast<unsigned long long>(s.pattern), static_cast<unsigned long long>(s.advanced),
                static_cast<unsigned long long>(s.repeated), static_cast<unsigned long long>(s.skipped),
                static_cast<unsigned long long>(s.stale), static_cast<unsigned long long>(s.torn),
                static_cast<unsigned long long>(s.fallback), static_cast<unsigned long long>(s.other),
                static_cast<unsigned long long>(s.firstNumber), static_cast<unsigned long long>(s.lastNumber),
                s.AgeMean(), s.AgePercentile(50), s.AgePercentile(95), s.AgePercentile(100), r.cpuMsPerFrame,
                r.copyMsPerFrame, r.format.width, r.format.height, r.format.SubtypeName().c_str(), s.AgePercentile(99),
                o.receiveOnly ? 1 : 0, static_cast<unsigned long long>(s.unchecked),
                static_cast<unsigned long long>(r.timeSkipped));
}

int ExitCodeOf(GrabStatus status)
{
    switch (status) {
    case GrabStatus::Done:
        return kOk;
    case GrabStatus::NoDevice:
        return kNoDevice;
    case GrabStatus::FormatRefused:
        return kFormatRefused;
    case GrabStatus::TimedOut:
        return kTimedOut;
    // Failed shares the return after the switch with any value not listed, so a status added
    // without its own case ends as kFailure.
    case GrabStatus::Failed:
        break;
    }
    return kFailure;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (auto error = ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "camgrab: %ls\n", error->c_str());
        PrintUsage();
        return kUsage;
    }
    if (options.help) {
        PrintUsage();
        return kOk;
    }
    // A non-zero byte count takes over the run: COM is not initialised and nothing is listed or
    // grabbed.
    if (options.memcpyBytes)
        return MeasureCopies(options.memcpyBytes);
    // Declared at function level so that it outlives the device list and the GrabResult made
    // below.
    const sharedvideo::ComScope com;
    if (FAILED(com.Result())) {
        std::fprintf(stderr, "camgrab: COM could not be initialised\n");
        return kFailure;
    }
    int code = kOk;
    if (options.list) {
        code = ListDevices();
    } else {
        // Channel 0 selects Grab, any other value GrabMediaFoundation; PrintReport makes the same
        // test for its device line.
        const GrabResult result = options.mfChannel ? GrabMediaFoundation(options) : Grab(options);
        // A timed-out grab gets both the report on stdout and its message on stderr, then exit
        // code 5. The other failures print only the message, so a script finds no RESULT line for
        // them.
        if (result.status == GrabStatus::Done || result.status == GrabStatus::TimedOut)
            PrintReport(options, result);
        if (result.status != GrabStatus::Done)
            std::fprintf(stderr, "camgrab: %ls\n", result.message.c_str());
        code = ExitCodeOf(result.status);
    }
    std::fflush(stdout);
    return code;
}
