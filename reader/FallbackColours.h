// What the fallback picture is drawn with at each pixel depth: one pixel of
// the disc, and the disc's colour as palette entry 10 of 8-bit types.
#pragma once

#include <windows.h>

#include <cstdint>

namespace blockreader {

struct FallbackColour
{
    uint16_t bitCount;
    int pixelSize;            // bytes of one pixel
    uint8_t pixel[4];         // the disc's pixel as the frame stores it
    uint8_t red, green, blue; // the disc's colour
};

// The colour for a depth; nullptr for depths without one (YUV and the
// like), whose fallback samples stay zero-filled.
const FallbackColour* FallbackColourOf(uint16_t bitCount);

// Palette entry the 8-bit disc is drawn with.
inline constexpr int kPaletteDiscIndex = 10;

// The screen's palette (a grey ramp where the screen has none) with entry
// 10 set to the disc's colour, as 8-bit types state it.
void ScreenPaletteWithDisc(uint8_t red, uint8_t green, uint8_t blue, PALETTEENTRY out[256]);

} // namespace blockreader
