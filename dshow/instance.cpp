#include <windows.h>

// The module instance; DllEntryPoint records it on process attach. A program
// that links the kit without a DLL entry uses its own module.
HINSTANCE g_hInst = nullptr;
