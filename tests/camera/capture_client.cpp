// A client process of the multi-client test: opens a virtual camera from its
// module, points it at a block, and checks that the block's frame arrives.
//   capture_client MODULE CHANNEL BLOCKNAME SAMPLES
// Exit code 0 when the last sample equals the block's frame.
#include "tests/camera/CaptureGraph.h"

#include "camera/ChannelTable.h"
#include "shared/ComScope.h"
#include "shared/ISharedMemConfig.h"
#include "shared/SharedVideoHeader.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5)
        return 10;
    const std::wstring module = argv[1];
    const int channel = _wtoi(argv[2]);
    const std::wstring blockName = argv[3];
    const int samples = _wtoi(argv[4]);
    if (channel < 1 || channel > 8)
        return 10;

    const sharedvideo::ComScope com;
    int code = 0;
    {
        ComPtr<IBaseFilter> camera;
        if (FAILED(CreateFromModule(module, tamsel::kChannels[channel - 1].filterClsid, IID_PPV_ARGS(&camera))))
            return 2;
        ComPtr<ISharedMemConfig> config;
        if (FAILED(camera.As(&config)) || FAILED(config->SetBlockName(blockName.c_str())))
            return 2;
        CaptureGraph graph;
        if (FAILED(graph.Build(camera.Get())) || FAILED(graph.Run()))
            return 2;
        if (!graph.WaitForSamples(static_cast<size_t>(samples), 30000)) {
            code = 3;
        } else {
            HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, blockName.c_str());
            const auto* view =
                mapping ? static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
            const auto frame = graph.LastFrame();
            const auto* header = reinterpret_cast<const SharedVideoHeader*>(view);
            if (!view || frame.size() != header->frameSize ||
                std::memcmp(frame.data(), view + sharedvideo::kFrameOffset, frame.size()) != 0)
                code = 4;
            if (view)
                UnmapViewOfFile(view);
            if (mapping)
                CloseHandle(mapping);
        }
        graph.Stop();
    }
    std::printf("capture_client %d: %d\n", static_cast<int>(GetCurrentProcessId()), code);
    return code;
}
