// Installs the crash filter, brings logging up in the folder given as the
// first argument and then crashes in the way the second argument names:
// "null" and "raise" on the main thread, "writer" inside the log writer.

#include "feeder/log/CrashReporter.h"
#include "feeder/log/LogMessage.h"
#include "feeder/log/MessageTarget.h"
#include "feeder/log/SetupLogging.h"

#include <windows.h>

#include <cstring>

namespace {

// Kept out of line so that the crash has a frame of its own.
__attribute__((noinline)) void crashWith(const char* how)
{
    if (std::strcmp(how, "raise") == 0)
        RaiseException(0xE0564C54, 0, 0, nullptr);
    volatile int* nowhere = nullptr;
    *nowhere = 42;
}

DWORD mainThread = 0;

// Faults once, on the first line another thread delivers: the log writer's
// report of the file it opened.
class WriterFault : public MessageTarget
{
public:
    WriterFault() : MessageTarget(Debug) {}
    void write(int, const char*) override
    {
        if (faulted || GetCurrentThreadId() == mainThread)
            return;
        faulted = true;
        crashWith("null");
    }

private:
    volatile bool faulted = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    installCrashFilter();
    mainThread = GetCurrentThreadId();
    static WriterFault writerFault;
    const bool inWriter = std::strcmp(argv[2], "writer") == 0;
    if (inWriter)
        registerTarget(&writerFault);
    setupLogging(argv[1], Debug);
    LogMessage(Info, "About to crash by %s.", argv[2]).send();
    if (inWriter) {
        Sleep(30000);
        return 3;
    }
    crashWith(argv[2]);
    return 0;
}
