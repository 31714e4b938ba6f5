// The one table that makes the eight builds of the module differ. A build
// passes only its channel number; everything else is looked up here.
#pragma once

#include <windows.h>

#include "shared/VeltIds.h"

namespace tamsel {

struct ChannelInfo
{
    int channel;
    const wchar_t* friendlyName;
    CLSID filterClsid;
    const wchar_t* defaultBlockName;
};

// Channel 1's block carries no number: it is the feeder's default for its
// channel 1, so both meet without any editing.
inline constexpr ChannelInfo kChannels[8] = {
    {1, L"Velt Virtual camera 1", CLSID_TamselChannel1, L"Global\\SharedVideo"},
    {2, L"Velt Virtual camera 2", CLSID_TamselChannel2, L"Global\\SharedVideo2"},
    {3, L"Velt Virtual camera 3", CLSID_TamselChannel3, L"Global\\SharedVideo3"},
    {4, L"Velt Virtual camera 4", CLSID_TamselChannel4, L"Global\\SharedVideo4"},
    {5, L"Velt Virtual camera 5", CLSID_TamselChannel5, L"Global\\SharedVideo5"},
    {6, L"Velt Virtual camera 6", CLSID_TamselChannel6, L"Global\\SharedVideo6"},
    {7, L"Velt Virtual camera 7", CLSID_TamselChannel7, L"Global\\SharedVideo7"},
    {8, L"Velt Virtual camera 8", CLSID_TamselChannel8, L"Global\\SharedVideo8"},
};

// Shared by every channel and both architectures.
inline constexpr CLSID kPropertyPageClsid = CLSID_TamselPropertyPage;

// The channel this module was built for; defined by the per-build source.
const ChannelInfo& ThisChannel();

} // namespace tamsel
