// A Media Foundation client of an installed channel, for the setup program's
// tests: creates channel N's source as COM finds it from its registration
// (as the Frame Server does, by class id), reads samples through the source
// reader in the block's own type and checks that each is one whole frame of
// the pattern camera.
//   mf_client CHANNEL SAMPLES
// Prints "mf_client: samples=S pattern=P" and exits 0 when every sample is a
// pattern frame; 2 no source (or no type of the block's), 3 a read failed,
// 4 a sample that is not one, 10 bad arguments.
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
#include <uuids.h>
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

// The source reader's subtype of the block's: FOURCC subtypes are the same
// GUIDs in both frameworks, the RGB ones are not.
GUID MediaFoundationSubtype(const GUID& block)
{
    if (IsEqualGUID(block, MEDIASUBTYPE_RGB32))
        return MFVideoFormat_RGB32;
    if (IsEqualGUID(block, MEDIASUBTYPE_RGB24))
        return MFVideoFormat_RGB24;
    return block;
}

// The block's own type made current: the pattern's stamps are in its bytes,
// and a client that sets none is given the first listed (NV12, converted).
bool SelectBlockType(IMFSourceReader* reader, const SharedVideoHeader& header)
{
    const GUID wanted = MediaFoundationSubtype(header.subtype);
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> type;
        if (reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, i, &type) != S_OK)
            return false;
        GUID subtype{};
        UINT32 width = 0, height = 0;
        type->GetGUID(MF_MT_SUBTYPE, &subtype);
        MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height);
        const UINT32 blockHeight = header.height < 0 ? -header.height : header.height;
        if (IsEqualGUID(subtype, wanted) && width == header.width && height == blockHeight)
            return SUCCEEDED(reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type.Get()));
    }
}

int Read(int channel, int samples)
{
    ComPtr<IMFMediaSource> source;
    if (FAILED(CoCreateInstance(veltmf::kMFChannels[channel - 1].clsid, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&source))))
        return 2;
    const auto header = BlockHeader(channel);
    ComPtr<IMFSourceReader> reader;
    if (!header || FAILED(MFCreateSourceReaderFromMediaSource(source.Get(), nullptr, &reader)) ||
        !SelectBlockType(reader.Get(), *header))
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
