// The picture a sample carries when no frame of the block fits it: a disc
// that bounces over the (already zero-filled) frame, one pixel per 10 ms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tamsel {

class CFallbackPicture
{
public:
    static constexpr int kDiscSize = 20;

    CFallbackPicture(int width, int height, int discSize = kDiscSize);

    // t in 100-ns units; negative times are allowed.
    void MoveTo(int64_t t);
    // Draws the disc with pixelSize bytes of colour per pixel; never writes
    // outside buffer[0, bufferSize).
    void Draw(uint8_t *buffer, size_t bufferSize, const uint8_t colour[4], int pixelSize) const;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int X() const { return x_; }
    int Y() const { return y_; }

private:
    int availableHeight_;
    int availableWidth_;
    int height_;
    int width_;
    int discSize_;
    int seedX_;
    int seedY_;
    int x_ = 0;
    int y_ = 0;
};

} // namespace tamsel
