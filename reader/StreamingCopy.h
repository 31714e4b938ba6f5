// Copying a frame out of a block. A frame larger than the cache is written
// with streaming (non-temporal) stores: a plain copy reads every line of
// the destination into the cache before overwriting it and pushes the
// source out with it, so a 1080p frame costs about half as much again in
// memory traffic. Smaller frames take a plain memcpy, which keeps them in
// the cache for whoever reads them next.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blockreader {

// Frames from this size up stream (1280x720 YUY2 is 1,843,200 bytes).
inline constexpr size_t kStreamingCopyFromBytes = size_t{1} << 20;

void CopyFrame(uint8_t* to, const uint8_t* from, size_t bytes);

} // namespace blockreader
