// Identity of the pattern camera, for registration and for programs that
// create it directly.
#pragma once

#include <guiddef.h>

// {5FAA34C0-652A-49B5-B3F2-A94D3E0435AB}
inline constexpr CLSID CLSID_PatternCamera = {
    0x5FAA34C0, 0x652A, 0x49B5, {0xB3, 0xF2, 0xA9, 0x4D, 0x3E, 0x04, 0x35, 0xAB}};

// The friendly name under which capture device lists show it.
inline constexpr wchar_t kPatternCameraName[] = L"Pattern camera";
