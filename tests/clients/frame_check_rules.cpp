/*
 * Turns frame counts and raw frame bytes into yes-or-no answers by computation alone, so no call
 * depends on an earlier one.
 */
#include "tests/clients/frame_check_rules.h"

#include <cstring>

namespace framecheck {

bool Passes(const Thresholds& thresholds, const Tally& tally)
{
    long minimumAdvancing = thresholds.minimumAdvancing;
    // Any negative value picks the default. The division rounds down: a minimum of 5 asks for 2
    // advancing frames.
    if (minimumAdvancing < 0)
        minimumAdvancing = thresholds.fallback ? 0 : thresholds.minimum / 2;
    return tally.exact >= thresholds.minimum && tally.differing == 0 && tally.advancing >= minimumAdvancing &&
           (!thresholds.fallback || tally.other == 0);
}

bool IsFallbackPicture(const uint8_t* frame, size_t bytes, int bitsPerPixel)
{
    const size_t pixelBytes = bitsPerPixel >= 8 ? static_cast<size_t>(bitsPerPixel / 8) : 1;
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i)
        nonZero += frame[i] != 0;
    // Bytes are counted, not pixels, and their position is ignored: at 32 bits up to 1600 may be
    // non-zero.
    return nonZero > 0 && nonZero <= 20 * 20 * pixelBytes;
}

bool LastFrameRepeats(const std::vector<uint8_t>& bytes, size_t frameBytes)
{
    // Zero is ruled out before the modulo, and two whole frames must exist before the pointers
    // step back.
    if (frameBytes == 0 || bytes.size() % frameBytes != 0 || bytes.size() < 2 * frameBytes)
        return false;
    const uint8_t* last = bytes.data() + bytes.size() - frameBytes;
    return std::memcmp(last - frameBytes, last, frameBytes) == 0;
}

} // namespace framecheck
