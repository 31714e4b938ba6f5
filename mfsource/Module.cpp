// Module entry of VeltMFCamera.dll: one class per channel, each the media
// source of that channel's block, registered as an in-process server.
#include "dshow/kit.h"

#include "mfsource/MFChannels.h"
#include "mfsource/MediaSource.h"

namespace {

// The source of one channel, as the class factory makes it.
template <int Channel>
class ChannelSource final : public veltmf::VeltMediaSource
{
public:
    ChannelSource(LPUNKNOWN outer, HRESULT* hr) : VeltMediaSource(Channel, outer, hr) {}
};

} // namespace

CFactoryTemplate g_Templates[] = {
    {L"Velt Virtual camera 1 (Media Foundation source)", &veltmf::kMFChannels[0].clsid,
     KitCreateInstance<ChannelSource<1>>, nullptr, nullptr},
    {L"Velt Virtual camera 2 (Media Foundation source)", &veltmf::kMFChannels[1].clsid,
     KitCreateInstance<ChannelSource<2>>, nullptr, nullptr},
    {L"Velt Virtual camera 3 (Media Foundation source)", &veltmf::kMFChannels[2].clsid,
     KitCreateInstance<ChannelSource<3>>, nullptr, nullptr},
    {L"Velt Virtual camera 4 (Media Foundation source)", &veltmf::kMFChannels[3].clsid,
     KitCreateInstance<ChannelSource<4>>, nullptr, nullptr},
    {L"Velt Virtual camera 5 (Media Foundation source)", &veltmf::kMFChannels[4].clsid,
     KitCreateInstance<ChannelSource<5>>, nullptr, nullptr},
    {L"Velt Virtual camera 6 (Media Foundation source)", &veltmf::kMFChannels[5].clsid,
     KitCreateInstance<ChannelSource<6>>, nullptr, nullptr},
    {L"Velt Virtual camera 7 (Media Foundation source)", &veltmf::kMFChannels[6].clsid,
     KitCreateInstance<ChannelSource<7>>, nullptr, nullptr},
    {L"Velt Virtual camera 8 (Media Foundation source)", &veltmf::kMFChannels[7].clsid,
     KitCreateInstance<ChannelSource<8>>, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

// DllMain and the registration are the kit's (velt_filter_module with
// DEFAULT_REGISTRATION): no setup records, so the classes get their CLSID keys
// only. A source becomes a camera through MFCreateVirtualCamera
// (tools/vcamctl), not through the DirectShow device categories.
