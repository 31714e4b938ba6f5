#pragma once
// The process-wide unhandled-exception filter: logs the crash with the
// call stack of the crashing thread into the log, then ends the process.

#include "feeder/log/StackWalker.h"

#include <windows.h>

// Turns each text of the walker into a Fatal "CALL STACK %s." line.
class RaRuStackWalker : public StackWalker
{
public:
    RaRuStackWalker();

protected:
    void onOutput(const char* text) override;
};

// The filter itself; always returns EXCEPTION_EXECUTE_HANDLER.
LONG WINAPI crashFilter(EXCEPTION_POINTERS* exception);

// SetUnhandledExceptionFilter(crashFilter).
void installCrashFilter();
