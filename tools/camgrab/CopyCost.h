// What one plain copy of a frame costs in this process: the yardstick the
// CPU time per delivered frame is set against.
#pragma once

#include <cstddef>

// The fastest of 20 plain copies of one frame of `bytes` bytes, in ms.
double MeasureCopyMs(size_t bytes);

// The median of plain copies of one frame of `bytes` bytes whose source is
// not in the cache (as a frame just written by another core), in ms.
double MeasureColdCopyMs(size_t bytes);
