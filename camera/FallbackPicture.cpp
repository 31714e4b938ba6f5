#include "camera/FallbackPicture.h"

#include <cstdlib>

namespace tamsel {

namespace {

// Position on a path that bounces between 0 and available: a triangle wave
// of period 2 × available. Frames no larger than the disc keep it at 0.
int Bounce(int64_t steps, int64_t seed, int available)
{
    if (available <= 0)
        return 0;
    const int64_t period = 2 * static_cast<int64_t>(available);
    int64_t p = (steps % period + seed % period) % period;
    if (p < 0)
        p += period;
    if (p > available)
        p = period - p;
    return static_cast<int>(p);
}

} // namespace

CFallbackPicture::CFallbackPicture(int width, int height, int discSize)
    : availableHeight_(height - discSize),
      availableWidth_(width - discSize),
      height_(height),
      width_(width),
      discSize_(discSize),
      seedX_(std::rand()),
      seedY_(std::rand())
{
}

void CFallbackPicture::MoveTo(int64_t t)
{
    const int64_t steps = (t / 10000) / 10; // tens of milliseconds
    x_ = Bounce(steps, seedX_, availableWidth_);
    y_ = Bounce(steps, seedY_, availableHeight_);
}

void CFallbackPicture::Draw(uint8_t *buffer, size_t bufferSize, const uint8_t colour[4], int pixelSize) const
{
    if (!buffer || pixelSize <= 0 || pixelSize > 4 || width_ <= 0)
        return;
    const int radius = discSize_ / 2;
    const int64_t rowBytes = static_cast<int64_t>(width_) * pixelSize;
    for (int r = 0; r < discSize_; ++r) {
        const int64_t row = static_cast<int64_t>(y_) + r;
        for (int c = 0; c < discSize_; ++c) {
            const int column = x_ + c;
            // Clip at the picture's right edge instead of wrapping into the next row.
            if (column >= width_)
                break;
            if ((r - radius) * (r - radius) + (c - radius) * (c - radius) >= radius * radius)
                continue;
            const int64_t offset = row * rowBytes + static_cast<int64_t>(column) * pixelSize;
            if (offset < 0 || offset + pixelSize > static_cast<int64_t>(bufferSize))
                continue;
            for (int k = 0; k < pixelSize; ++k)
                buffer[offset + k] = colour[k];
        }
    }
}

} // namespace tamsel
