// Identity of the "SharedMem server" renderer, for registration and for
// programs that create it directly.
#pragma once

#include <guiddef.h>

// {14DCD8E4-F501-4691-8215-11366B9FAA56}
inline constexpr CLSID CLSID_SharedMemRenderer = {
    0x14DCD8E4, 0xF501, 0x4691, {0x82, 0x15, 0x11, 0x36, 0x6B, 0x9F, 0xAA, 0x56}};

// The friendly name the feeder looks for among the DirectShow filters.
inline constexpr wchar_t kSharedMemRendererName[] = L"SharedMem server";

// Block name used until SetBlockName names another: channel 1's default.
inline constexpr wchar_t kSharedMemDefaultBlockName[] = L"Global\\SharedVideo";
