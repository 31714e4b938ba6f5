// A Media Foundation client of an installed channel, for the setup program's
// tests: creates channel N's source as COM finds it from its registration
// (as the Frame Server does, by class id), reads samples through the source
// reader and checks that each is one whole frame of the pattern camera, in
// the format the channel's block states.
//   mf_client CHANNEL SAMPLES
// Prints "mf_client: samples=S pattern=P" and exits 0 when every sample is a
// pattern frame; 2 no source, 3 a read failed, 4 a sample that is not one,
// 10 bad arguments.
#include "mfsource/MFChannels.h"
#include "camera/ChannelTable.h"
#include "patterncam/PatternFrame.h"
#include "shared/BlockHandles.h"
#include "shared/BlockName.h"
#include "shared/ComScope.h"
#include "shared/SharedVideoHeader.h"

#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <optional>

using Microsoft::WRL::ComPtr;

namespace {

// The header of the channel's block, opened as the cameras open it.
std::optional<SharedVideoHeader> BlockHeader(int channel)
{
    const wchar_t* name = tamsel::kChannels[channel - 1].defaultBlockName;
    sharedvideo::ScopedHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, name));
    if (!mapping) {
        if (const auto local = sharedvideo::LocalNameOf(name))
            mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, local->data()));
    }
    if (!mapping)
        return std::nullopt;
    sharedvideo::ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    if (!view)
        return std::nullopt;
    return *reinterpret_cast<const SharedVideoHeader*>(view.data());
}

int Read(int channel, int samples)
{
    ComPtr<IMFMediaSource> source;
    if (FAILED(CoCreateInstance(veltmf::kMFChannels[channel - 1].clsid, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&source))))
        return 2;
    const auto header = BlockHeader(channel);
    ComPtr<IMFSourceReader> reader;
    if (!header || FAILED(MFCreateSourceReaderFromMediaSource(source.Get(), nullptr, &reader)))
        return 2;
    int pattern = 0;
    for (int i = 0; i < samples; ++i) {
        DWORD index = 0, flags = 0;
        LONGLONG time = 0;
        ComPtr<IMFSample> sample;
        ComPtr<IMFMediaBuffer> buffer;
        if (FAILED(reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &index, &flags, &time, &sample)) ||
            !sample || FAILED(sample->ConvertToContiguousBuffer(&buffer)))
            return 3;
        BYTE* data = nullptr;
        DWORD length = 0;
        if (FAILED(buffer->Lock(&data, nullptr, &length)))
            return 3;
        const auto decoded = patterncam::Decode(data, length, header->subtype.Data1, header->width, header->height);
        buffer->Unlock();
        pattern += decoded.state == patterncam::FrameState::Valid ? 1 : 0;
    }
    source->Shutdown();
    std::printf("mf_client: samples=%d pattern=%d\n", samples, pattern);
    return pattern == samples ? 0 : 4;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int channel = argc == 3 ? _wtoi(argv[1]) : 0;
    const int samples = argc == 3 ? _wtoi(argv[2]) : 0;
    if (channel < 1 || channel > 8 || samples < 1)
        return 10;
    sharedvideo::ComScope com;
    if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL)))
        return 2;
    const int code = Read(channel, samples);
    MFShutdown();
    return code;
}
