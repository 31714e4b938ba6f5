#include "reader/FallbackPicture.h"

#include <cstdlib>

namespace blockreader {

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

FallbackPicture::FallbackPicture(int width, int height, int discSize)
    : m_availableHeight(height - discSize), m_availableWidth(width - discSize), m_height(height), m_width(width),
      m_discSize(discSize), m_seedX(std::rand()), m_seedY(std::rand())
{}

void FallbackPicture::MoveTo(int64_t t)
{
    const int64_t steps = (t / 10000) / 10; // tens of milliseconds
    m_x = Bounce(steps, m_seedX, m_availableWidth);
    m_y = Bounce(steps, m_seedY, m_availableHeight);
}

void FallbackPicture::Draw(uint8_t* buffer, size_t bufferSize, const uint8_t colour[4], int pixelSize) const
{
    if (!buffer || pixelSize <= 0 || pixelSize > 4 || m_width <= 0)
        return;
    const int radius = m_discSize / 2;
    const int64_t rowBytes = static_cast<int64_t>(m_width) * pixelSize;
    for (int r = 0; r < m_discSize; ++r) {
        const int64_t row = static_cast<int64_t>(m_y) + r;
        for (int c = 0; c < m_discSize; ++c) {
            const int column = m_x + c;
            // Clip at the picture's right edge instead of wrapping into the next row.
            if (column >= m_width)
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

} // namespace blockreader
