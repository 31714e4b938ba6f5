#include "tools/camgrab/CopyCost.h"

#include "tools/camgrab/FrameCheck.h"
#include "reader/StreamingCopy.h"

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

double MeasureColdCopyMs(size_t bytes, bool streaming)
{
    if (bytes == 0)
        return 0;
    // Sources cycled through a pool far larger than any cache: by the time a
    // frame is copied again, every other one has pushed it out.
    constexpr size_t kPoolBytes = size_t{256} << 20;
    const size_t frames = std::max<size_t>(4, kPoolBytes / bytes);
    std::vector<uint8_t> pool(frames * bytes, 1), to(bytes, 0);
    std::vector<int64_t> times;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < frames; ++i) {
            const int64_t start = NowUs();
            if (streaming)
                blockreader::CopyFrame(to.data(), pool.data() + i * bytes, bytes);
            else
                std::memcpy(to.data(), pool.data() + i * bytes, bytes);
            if (round > 0) // the first round only brings the pages in
                times.push_back(NowUs() - start);
        }
    }
    volatile uint8_t keep = to[bytes - 1];
    (void)keep;
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2] / 1000.0;
}
