// The only source compiled once per channel: TAMSEL_CHANNEL picks this
// build's row of the channel table and names its COM classes.
#include "dshow/kit.h"

#include "camera/ChannelTable.h"
#include "camera/ModuleSetup.h"
#include "camera/SharedMem.h"
#include "camera/SharedPageProxyPluginPage.h"

#ifndef TAMSEL_CHANNEL
#error "TAMSEL_CHANNEL must name the channel (1 to 8) of this build"
#endif
static_assert(TAMSEL_CHANNEL >= 1 && TAMSEL_CHANNEL <= 8, "channels are 1 to 8");

namespace tamsel {

namespace {
constexpr const ChannelInfo& kThisChannel = kChannels[TAMSEL_CHANNEL - 1];

// MERIT_DO_NOT_USE: graph building never inserts the camera by itself.
const AMOVIESETUP_FILTER kFilterSetup = {
    &kThisChannel.filterClsid, kThisChannel.friendlyName, MERIT_DO_NOT_USE, 1, &kCapturePin,
};
} // namespace

const ChannelInfo& ThisChannel()
{
    return kThisChannel;
}

const AMOVIESETUP_FILTER& FilterSetup()
{
    return kFilterSetup;
}

} // namespace tamsel

CFactoryTemplate g_Templates[] = {
    {tamsel::kThisChannel.friendlyName, &tamsel::kThisChannel.filterClsid, tamsel::CSharedMem::CreateInstance, nullptr,
     &tamsel::kFilterSetup},
    {L"Shared mem Property Page", &tamsel::kPropertyPageClsid, tamsel::CSharedPageProxyPluginPage::CreateInstance,
     nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
