#include "tools/camgrab/CopyCost.h"

#include "tools/camgrab/FrameCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

// The fastest of several copies: the least the machine needs to move a
// frame, free of the preemptions a busy machine adds.
double MeasureCopyMs(size_t bytes)
{
    if (bytes == 0)
        return 0;
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    std::memcpy(to.data(), from.data(), bytes); // touch the pages first
    int64_t best = INT64_MAX;
    for (int i = 0; i < 20; ++i) {
        from[i] = static_cast<uint8_t>(i);
        const int64_t start = NowUs();
        std::memcpy(to.data(), from.data(), bytes);
        best = std::min(best, NowUs() - start);
    }
    volatile uint8_t keep = to[19]; // the copies must not be optimised away
    (void)keep;
    return best / 1000.0;
}
