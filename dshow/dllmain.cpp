// The entry point of every filter module: velt_filter_module (cmake/VeltBuild.cmake)
// links it into the DLL, which then needs no DllMain of its own.
#include "dshow/factory.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(instance, reason, reserved);
}
