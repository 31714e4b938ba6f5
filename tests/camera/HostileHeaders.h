// Block headers a hostile or broken writer may publish, shared by the tests
// of every reader of the block. Each names a block size and the header's
// format fields; the subtype is RGB32. No reader may read outside the
// mapping for any of them, nor hand out the frame area as a valid frame.
#pragma once

#include <cstdint>

namespace tamseltest {

struct HostileCase
{
    const char* what;
    uint64_t blockSize;
    uint32_t frameSize;
    uint16_t width;
    int16_t height;
    uint16_t bitCount;
};

inline constexpr HostileCase kHostileCases[] = {
    {"frameSize 0xFFFFFFFF", 4096 + 64 * 48 * 4, 0xFFFFFFFFu, 64, 48, 32},
    {"frameSize larger than the mapping", 4096, 64 * 48 * 4, 64, 48, 32},
    {"width 65535 and height 32767", 4096, 65535u * 4 * 32767, 65535, 32767, 32},
    {"bit count 0", 4096, 0x1000, 64, 48, 0},
    {"negative height", 4096 + 64 * 48 * 4, 64 * 48 * 4, 64, -48, 32},
    {"width below 20", 4096, 19 * 48 * 4, 19, 48, 32},
};

} // namespace tamseltest
