// The picture a sample carries when no frame of the block fits it: a disc
// that bounces over the (already zero-filled) frame, one pixel per 10 ms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace blockreader {

class FallbackPicture
{
public:
    static constexpr int kDiscSize = 20;

    FallbackPicture(int width, int height, int discSize = kDiscSize);

    // t in 100-ns units; negative times are allowed.
    void MoveTo(int64_t t);
    // Draws the disc with pixelSize bytes of colour per pixel; never writes
    // outside buffer[0, bufferSize).
    void Draw(uint8_t* buffer, size_t bufferSize, const uint8_t colour[4], int pixelSize) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int X() const { return m_x; }
    int Y() const { return m_y; }

private:
    int m_availableHeight;
    int m_availableWidth;
    int m_height;
    int m_width;
    int m_discSize;
    int m_seedX;
    int m_seedY;
    int m_x = 0;
    int m_y = 0;
};

} // namespace blockreader
