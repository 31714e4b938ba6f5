// What one plain copy of a frame costs in this process: the yardstick the
// CPU time per delivered frame is set against.
#pragma once

#include <cstddef>

// The fastest of 20 plain copies of one frame of `bytes` bytes, in ms.
double MeasureCopyMs(size_t bytes);
