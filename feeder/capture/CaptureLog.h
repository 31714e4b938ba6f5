// How the capture layer logs: failed DirectShow and COM calls at level
// Error, sent while the message is built.
#pragma once

#include "feeder/log/Log.h"

inline constexpr int ErrorNow = int(Error) + int(LogSendNow);

// HRESULTs are logged with "%Xh.": the unsigned value in upper-case hexadecimal.
inline unsigned hresultBits(HRESULT hr)
{
    return static_cast<unsigned>(hr);
}
