// What one plain copy of a frame costs in this process: the yardstick the
// CPU time per delivered frame is set against.
#pragma once

#include <cstddef>
#include <cstdint>

// The fastest of 20 plain copies of one frame of `bytes` bytes, in ms.
double MeasureCopyMs(size_t bytes);

// The median of copies of one frame of `bytes` bytes whose source is not in
// the cache (as a frame just written by another core), in ms: plain memcpy
// copies, or the block reader's frame copy (streaming stores) when `streaming`.
double MeasureColdCopyMs(size_t bytes, bool streaming = false);
