// The unhandled-exception filter: the crash and its call stack go into the
// log, then the process ends.

#include "feeder/log/CrashReporter.h"

#include "feeder/log/LogFile.h"
#include "feeder/log/LogMessage.h"

RaRuStackWalker::RaRuStackWalker() : StackWalker(OptionsAll, nullptr, GetCurrentProcessId(), GetCurrentProcess()) {}

void RaRuStackWalker::onOutput(const char* text)
{
    LogMessage(Fatal, "CALL STACK %s.", text).send();
    StackWalker::onOutput(text);
}

namespace {
// The thread whose crash is being reported: a fault inside the report ends
// the process instead of starting a second report.
volatile LONG reportingThread = 0;
} // namespace

LONG WINAPI crashFilter(EXCEPTION_POINTERS* exception)
{
    const LONG self = static_cast<LONG>(GetCurrentThreadId());
    if (reportingThread == self)
        return EXCEPTION_EXECUTE_HANDLER;
    InterlockedCompareExchange(&reportingThread, self, 0);
    try {
        const EXCEPTION_RECORD* record = exception ? exception->ExceptionRecord : nullptr;
        LogMessage(Fatal, "Access violation at %p, please report a bug.", record ? record->ExceptionAddress : nullptr)
            .send();
        {
            RaRuStackWalker walker;
            walker.showCallstack(GetCurrentThread(), exception ? exception->ContextRecord : nullptr);
            // The log writer cannot write its own crash: it leaves the report
            // in its failure marker instead of waiting for itself.
            if (feederLogFile().onWriterThread())
                feederLogFile().recordWriterCrash();
            else
                feederLogFile().waitUntilWritten(10, 10);
        }
    } catch (...) {
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

void installCrashFilter()
{
    SetUnhandledExceptionFilter(&crashFilter);
}
