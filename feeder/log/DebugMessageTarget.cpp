/*
 * Forwards equal-level lines only: a Debug target drops even Fatal ones.
 */
#include "feeder/log/DebugMessageTarget.h"

#include <windows.h>

void DebugMessageTarget::write(int lineLevel, const char* text)
{
    if (lineLevel == level)
        OutputDebugStringA(text);
}
