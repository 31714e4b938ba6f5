// Row stride and frame size of a bitmap frame in the shared video block.
// Needs no windows.h, so code built without it (the pattern camera's frame
// decoder, tools) measures frames by the same rule as every reader and writer.
#pragma once

#include <cstdint>

namespace sharedvideo {

// Bytes of one row of a bitmap frame: padded to a multiple of 4 bytes.
// Computed in the caller's type, so each keeps the range it checks against.
template <typename T>
constexpr T RowStride(T width, T bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// Byte size of one frame: rows padded to a multiple of 4 bytes, times the
// absolute height. 64-bit arithmetic, so hostile headers cannot overflow it.
constexpr uint64_t FrameBytes(int64_t width, int64_t height, int64_t bitCount)
{
    const int64_t stride = RowStride<int64_t>(width, bitCount);
    const int64_t rows = height < 0 ? -height : height;
    return static_cast<uint64_t>(stride * rows);
}

} // namespace sharedvideo
