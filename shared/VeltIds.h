// The fixed identifiers of our COM classes, written once for the modules,
// tools, tests and scripts. Each id is text on one line of its own,
//     inline constexpr CLSID CLSID_Name = sharedvideo::GuidFromText("...");
// so that scripts read it by name (scripts/velt-id Name) from this file.
#pragma once

#include <guiddef.h>

namespace sharedvideo {

constexpr unsigned HexValue(char c)
{
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                  : throw "not a hexadecimal digit"; // stops the build, never runs
}

constexpr unsigned long HexField(const char* text, int digits)
{
    unsigned long value = 0;
    for (int i = 0; i < digits; ++i)
        value = value * 16 + HexValue(text[i]);
    return value;
}

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (no braces), at compile time.
constexpr GUID GuidFromText(const char (&text)[37])
{
    return GUID{HexField(text, 8),
                static_cast<unsigned short>(HexField(text + 9, 4)),
                static_cast<unsigned short>(HexField(text + 14, 4)),
                {static_cast<unsigned char>(HexField(text + 19, 2)), static_cast<unsigned char>(HexField(text + 21, 2)),
                 static_cast<unsigned char>(HexField(text + 24, 2)), static_cast<unsigned char>(HexField(text + 26, 2)),
                 static_cast<unsigned char>(HexField(text + 28, 2)), static_cast<unsigned char>(HexField(text + 30, 2)),
                 static_cast<unsigned char>(HexField(text + 32, 2)),
                 static_cast<unsigned char>(HexField(text + 34, 2))}};
}

} // namespace sharedvideo

// clang-format off
// The virtual camera Tamsel: one filter per channel (camera/ChannelTable.h
// gives each channel its row), one property page for all of them.
inline constexpr CLSID CLSID_TamselChannel1 = sharedvideo::GuidFromText("0187144B-42DA-46A6-A32B-FAAEB56DA0F0");
inline constexpr CLSID CLSID_TamselChannel2 = sharedvideo::GuidFromText("6A6D0F27-AABE-40C9-BFC0-29C75F6EAEB1");
inline constexpr CLSID CLSID_TamselChannel3 = sharedvideo::GuidFromText("10B6FA42-BAEF-46BA-AF2C-8F5B132E4AF1");
inline constexpr CLSID CLSID_TamselChannel4 = sharedvideo::GuidFromText("D5FE7BA0-5FC7-42C8-8ACC-8DDC79137A0B");
inline constexpr CLSID CLSID_TamselChannel5 = sharedvideo::GuidFromText("6ED8025F-A20C-4D26-931D-9A5FD89BFF07");
inline constexpr CLSID CLSID_TamselChannel6 = sharedvideo::GuidFromText("BA0B8C0E-CA87-4585-A21F-16DD906F5FFE");
inline constexpr CLSID CLSID_TamselChannel7 = sharedvideo::GuidFromText("2C29CC20-6A45-41A7-9688-97012BD4FDAF");
inline constexpr CLSID CLSID_TamselChannel8 = sharedvideo::GuidFromText("66C5C2F1-2B3A-4469-B2DD-AD1C8AE63876");
inline constexpr CLSID CLSID_TamselPropertyPage = sharedvideo::GuidFromText("68FCF2E1-5A5A-46B3-A737-E9C2AABD8A8C");

// The "SharedMem server" renderer and the pattern camera.
inline constexpr CLSID CLSID_SharedMemRenderer = sharedvideo::GuidFromText("14DCD8E4-F501-4691-8215-11366B9FAA56");
inline constexpr CLSID CLSID_PatternCamera = sharedvideo::GuidFromText("5FAA34C0-652A-49B5-B3F2-A94D3E0435AB");

// The Media Foundation camera sources, one class per channel, all served by
// VeltMFCamera.dll (mfsource/MFChannels.h gives each channel its row).
inline constexpr CLSID CLSID_VeltMFCameraChannel1 = sharedvideo::GuidFromText("BB64EDE2-4E64-44CB-8841-F777A2D62E4E");
inline constexpr CLSID CLSID_VeltMFCameraChannel2 = sharedvideo::GuidFromText("F93F548D-707A-424C-9691-C17A5AFD16D4");
inline constexpr CLSID CLSID_VeltMFCameraChannel3 = sharedvideo::GuidFromText("C75807C5-3A95-4846-B661-85E3E56508E1");
inline constexpr CLSID CLSID_VeltMFCameraChannel4 = sharedvideo::GuidFromText("B3E10563-B4A0-444D-9C35-7A7A760DF431");
inline constexpr CLSID CLSID_VeltMFCameraChannel5 = sharedvideo::GuidFromText("ABA25EB5-3882-4E74-94C7-7BAD3CC96223");
inline constexpr CLSID CLSID_VeltMFCameraChannel6 = sharedvideo::GuidFromText("C12543A0-BA68-446A-A54C-8C1E57B095F3");
inline constexpr CLSID CLSID_VeltMFCameraChannel7 = sharedvideo::GuidFromText("66EB83F9-3609-410D-95DA-9475CFA0EB96");
inline constexpr CLSID CLSID_VeltMFCameraChannel8 = sharedvideo::GuidFromText("353E60DA-76C7-46DB-852D-4D1043CFE77B");
// clang-format on
