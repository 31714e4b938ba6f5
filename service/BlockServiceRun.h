// The service's life inside the service control manager: holds the blocks
// from its start until it is told to stop (or the system shuts down).
#pragma once

#include <windows.h>

namespace veltblocks {

// Hands this process to the service control manager; returns when the
// service has stopped. False when the process was not started as a service
// (GetLastError says why).
bool RunAsService();

} // namespace veltblocks
