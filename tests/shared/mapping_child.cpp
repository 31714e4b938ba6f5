// Child process of the cross-process mapping test: opens the named mapping
// given on the command line and writes the given value at its start.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mapping_child NAME VALUE\n");
        return 2;
    }
    HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, argv[1]);
    if (!mapping) {
        std::fprintf(stderr, "OpenFileMappingW failed: %lu\n", GetLastError());
        return 3;
    }
    auto* view = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
    if (!view) {
        CloseHandle(mapping);
        return 4;
    }
    *view = wcstol(argv[2], nullptr, 10);
    UnmapViewOfFile(const_cast<LONG*>(view));
    CloseHandle(mapping);
    return 0;
}
