// Owners of COM task memory, and the scratch block that
// IAMStreamConfig::GetStreamCaps writes a capability structure into.
#pragma once

#include <dshow.h>

#include <algorithm>
#include <cstddef>
#include <memory>

struct TaskMemFree
{
    void operator()(void* block) const { CoTaskMemFree(block); }
};

using TaskMemBlock = std::unique_ptr<void, TaskMemFree>;

// A camera that reports a structure size below that of a video capability
// would have GetStreamCaps write past the block, so it is never smaller.
inline TaskMemBlock allocateStreamCaps(int reportedSize)
{
    const size_t size = std::max(reportedSize > 0 ? size_t(reportedSize) : size_t(0), sizeof(VIDEO_STREAM_CONFIG_CAPS));
    return TaskMemBlock(CoTaskMemAlloc(size));
}
