/* Creates a window and ends: 0 when it could, 1 when Wine had no display
   driver for it (as for a program run without an X display). */
#include <windows.h>
#include <stdio.h>

int main(void)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"window check", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, NULL, NULL,
                                  GetModuleHandleW(NULL), NULL);
    if (!window) {
        fprintf(stderr, "no window could be created (error %lu)\n", GetLastError());
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
