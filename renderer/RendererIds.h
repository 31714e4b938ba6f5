// Identity of the "SharedMem server" renderer, for registration and for
// programs that create it directly.
#pragma once

#include "shared/VeltIds.h" // CLSID_SharedMemRenderer

namespace sharedmem {

// The friendly name the feeder looks for among the DirectShow filters.
inline constexpr wchar_t kSharedMemRendererName[] = L"SharedMem server";

// Block name used until SetBlockName names another: channel 1's default.
inline constexpr wchar_t kSharedMemDefaultBlockName[] = L"Global\\SharedVideo";

} // namespace sharedmem
