#pragma once
// Brings the feeder's logging up: the log file in `directory` (8-bit text,
// forward slashes) and the Qt target, both at `level`. True when the
// directory existed or was created.

#include <cstdint>

bool setupLogging(const char* directory, std::int32_t level);
