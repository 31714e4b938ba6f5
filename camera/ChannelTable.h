// The one table that makes the eight builds of the module differ. A build
// passes only its channel number; everything else is looked up here.
#pragma once

#include <windows.h>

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
    {1,
     L"Velt Virtual camera 1",
     {0x0187144B, 0x42DA, 0x46A6, {0xA3, 0x2B, 0xFA, 0xAE, 0xB5, 0x6D, 0xA0, 0xF0}},
     L"Global\\SharedVideo"},
    {2,
     L"Velt Virtual camera 2",
     {0x6A6D0F27, 0xAABE, 0x40C9, {0xBF, 0xC0, 0x29, 0xC7, 0x5F, 0x6E, 0xAE, 0xB1}},
     L"Global\\SharedVideo2"},
    {3,
     L"Velt Virtual camera 3",
     {0x10B6FA42, 0xBAEF, 0x46BA, {0xAF, 0x2C, 0x8F, 0x5B, 0x13, 0x2E, 0x4A, 0xF1}},
     L"Global\\SharedVideo3"},
    {4,
     L"Velt Virtual camera 4",
     {0xD5FE7BA0, 0x5FC7, 0x42C8, {0x8A, 0xCC, 0x8D, 0xDC, 0x79, 0x13, 0x7A, 0x0B}},
     L"Global\\SharedVideo4"},
    {5,
     L"Velt Virtual camera 5",
     {0x6ED8025F, 0xA20C, 0x4D26, {0x93, 0x1D, 0x9A, 0x5F, 0xD8, 0x9B, 0xFF, 0x07}},
     L"Global\\SharedVideo5"},
    {6,
     L"Velt Virtual camera 6",
     {0xBA0B8C0E, 0xCA87, 0x4585, {0xA2, 0x1F, 0x16, 0xDD, 0x90, 0x6F, 0x5F, 0xFE}},
     L"Global\\SharedVideo6"},
    {7,
     L"Velt Virtual camera 7",
     {0x2C29CC20, 0x6A45, 0x41A7, {0x96, 0x88, 0x97, 0x01, 0x2B, 0xD4, 0xFD, 0xAF}},
     L"Global\\SharedVideo7"},
    {8,
     L"Velt Virtual camera 8",
     {0x66C5C2F1, 0x2B3A, 0x4469, {0xB2, 0xDD, 0xAD, 0x1C, 0x8A, 0xE6, 0x38, 0x76}},
     L"Global\\SharedVideo8"},
};

// Shared by every channel and both architectures.
// {68FCF2E1-5A5A-46B3-A737-E9C2AABD8A8C}
inline constexpr CLSID kPropertyPageClsid = {
    0x68FCF2E1, 0x5A5A, 0x46B3, {0xA7, 0x37, 0xE9, 0xC2, 0xAA, 0xBD, 0x8A, 0x8C}};

// The channel this module was built for; defined by the per-build source.
const ChannelInfo& ThisChannel();

} // namespace tamsel
