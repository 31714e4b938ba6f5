// Installing and removing the block service with the service control
// manager; the setup program calls these through the service's own program
// ("VeltBlocks.exe --install", "--uninstall"). Both need administrator rights.
#pragma once

#include <windows.h>

#include <string>

namespace veltblocks {

// Registers this program as the service (automatic start, own process,
// Local Service; an existing registration is brought up to date) and starts
// it, returning once it runs. ERROR_SUCCESS or the failing call's error;
// `step` names what failed.
DWORD InstallAndStart(std::wstring* step);
// Stops the service (waiting for it) and deletes it. A service that is not
// installed is nothing to do.
DWORD StopAndDelete(std::wstring* step);

} // namespace veltblocks
