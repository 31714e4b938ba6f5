// Prints what the feeder would find at start-up: every capture device with
// its format entries, and whether the "SharedMem server" renderer is there,
// so a machine can be checked before the feeder is started.
#include "feeder/capture/Discovery.h"
#include "feeder/capture/VideoChains.h"
#include "feeder/log/Log.h"
#include "shared/ComScope.h"

#include <cstdio>

namespace {

// Discovery reports problems only through the log; show them on stderr.
class StderrTarget : public MessageTarget
{
public:
    StderrTarget() : MessageTarget(Debug) {}
    void write(int, const char* text) override { std::fputs(text, stderr); }
};

void printCameras()
{
    std::printf("Capture devices: %lld\n", static_cast<long long>(cameraNames.size()));
    for (qsizetype i = 0; i < cameraNames.size(); ++i) {
        std::printf("[%lld] %s\n", static_cast<long long>(i), cameraNames[i].toLocal8Bit().constData());
        const QStringList& formats = cameraFormats[i];
        if (formats.isEmpty())
            std::printf("      (no readable formats)\n");
        for (qsizetype k = 0; k < formats.size(); ++k)
            std::printf("      %lld: %s\n", static_cast<long long>(k), formats[k].toLocal8Bit().constData());
    }
}

int printRenderer()
{
    int withRenderer = 0;
    for (const VideoChain& chain : videoChains)
        withRenderer += chain.renderer && chain.rendererConfig ? 1 : 0;
    if (withRenderer == 0) {
        std::printf("Renderer \"SharedMem server\": not found; no channel can start\n");
        return 1;
    }
    std::printf("Renderer \"SharedMem server\": found, %d of %d channels have one\n", withRenderer, ChainCount);
    return withRenderer == ChainCount ? 0 : 1;
}

} // namespace

int main()
{
    StderrTarget stderrTarget;
    registerTarget(&stderrTarget);

    const sharedvideo::ComScope com;
    if (FAILED(com.Result())) {
        std::fprintf(stderr, "Cannot initialise COM\n");
        return 2;
    }
    discoverDevices();
    printCameras();
    const int result = printRenderer();

    for (VideoChain& chain : videoChains)
        chain.shutdown();
    cameraFilters.clear();
    cameraFormats.clear();
    cameraNames.clear();
    return result;
}
