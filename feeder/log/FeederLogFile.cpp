// The feeder's one log file object, alive from before main until after it.

#include "feeder/log/LogFile.h"

namespace {
LogFile theLogFile(2000000, 10);
}

LogFile& feederLogFile()
{
    return theLogFile;
}
