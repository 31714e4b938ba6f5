#include "feeder/app/ConsoleOutput.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

namespace {

// A GUI program started from a console window has no standard output of its
// own; borrow the parent's console so the line reaches the user.
void attachParentConsoleWhenNeeded()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out && out != INVALID_HANDLE_VALUE)
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        std::freopen("CONOUT$", "w", stdout);
}

} // namespace

void printToConsole(const char* format, ...)
{
    attachParentConsoleWhenNeeded();
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
