/* Holds a Wine prefix open for the length of a test run, so that its
   wineserver and system processes start once (with no inherited output
   pipes) instead of once per test. Ends by itself after the given seconds. */
#include <windows.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    DWORD seconds = argc > 1 ? (DWORD)atoi(argv[1]) : 3600;
    Sleep(seconds * 1000);
    return 0;
}
