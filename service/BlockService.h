// What the block service is: its name for the service control manager, and
// the blocks it holds for the eight channels.
#pragma once

#include <cstdint>

#include "shared/SharedVideoHeader.h"

namespace veltblocks {

inline constexpr wchar_t kServiceName[] = L"VeltBlocks";
inline constexpr wchar_t kDisplayName[] = L"Velt shared video blocks";
inline constexpr wchar_t kDescription[] =
    L"Holds the eight Velt channels' shared video blocks in the global namespace, so that a feeder run "
    L"without administrator rights writes where cameras in every session (the Windows 11 Frame Server "
    L"too) read.";
// Least privilege: Local Service, and of its privileges only the one that
// creating objects in the global namespace needs.
inline constexpr wchar_t kServiceAccount[] = L"NT AUTHORITY\\LocalService";
inline constexpr wchar_t kRequiredPrivileges[] = L"SeCreateGlobalPrivilege\0";

// The largest frame a writer may publish: 3840 x 2160 at 32 bits, behind
// the header. Pages nobody touched are demand-zero and cost no memory.
inline constexpr uint64_t kBlockBytes = sharedvideo::kFrameOffset + sharedvideo::FrameBytes(3840, 2160, 32);

} // namespace veltblocks
