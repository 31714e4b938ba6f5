// The eight Media Foundation cameras: one class per channel, all served by
// the one VeltMFCamera.dll of each architecture. A class per channel (rather
// than one class with the channel in activation attributes) because the
// Frame Server creates a virtual camera's source from its CLSID alone.
#pragma once

#include <windows.h>

#include "shared/VeltIds.h"

namespace veltmf {

struct MFChannel
{
    int channel;
    CLSID clsid;
};

inline constexpr MFChannel kMFChannels[8] = {
    {1, CLSID_VeltMFCameraChannel1}, {2, CLSID_VeltMFCameraChannel2}, {3, CLSID_VeltMFCameraChannel3},
    {4, CLSID_VeltMFCameraChannel4}, {5, CLSID_VeltMFCameraChannel5}, {6, CLSID_VeltMFCameraChannel6},
    {7, CLSID_VeltMFCameraChannel7}, {8, CLSID_VeltMFCameraChannel8},
};

// Source attribute (a string) naming the block the source reads; set to the
// channel's default block name when the source is created. A change applies
// at the next CreatePresentationDescriptor or Start.
// {B72105EA-1F92-4360-90D8-EBFE97D69D2F}
inline constexpr GUID kBlockNameAttribute = {
    0xB72105EA, 0x1F92, 0x4360, {0x90, 0xD8, 0xEB, 0xFE, 0x97, 0xD6, 0x9D, 0x2F}};

} // namespace veltmf
