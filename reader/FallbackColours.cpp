/*
 * Supplies the disc's pixel bytes for each supported depth and builds the 256-entry palette in
 * which 8-bit frames find the disc's colour. Both rest on the same palette index, so pixel and
 * palette agree.
 */
#include "reader/FallbackColours.h"

namespace blockreader {

namespace {

// Yellow at 32 bits, green at 24, blue at 16 (both 16-bit layouts), and
// palette entry 10 (red) at 8.
const FallbackColour kColours[] = {
    {32, 4, {0x00, 0xFF, 0xFF, 0x00}, 255, 255, 0},
    {24, 3, {0x00, 0xFF, 0x00, 0x00}, 0, 255, 0},
    {16, 2, {0xF8, 0x00, 0x00, 0x00}, 0, 0, 255},
    {8, 1, {kPaletteDiscIndex, 0x00, 0x00, 0x00}, 255, 0, 0},
};

} // namespace

const FallbackColour* FallbackColourOf(uint16_t bitCount)
{
    for (const FallbackColour& colour : kColours) {
        if (colour.bitCount == bitCount)
            return &colour;
    }
    return nullptr;
}

void ScreenPaletteWithDisc(uint8_t red, uint8_t green, uint8_t blue, PALETTEENTRY out[256])
{
    UINT read = 0;
    if (HDC screen = GetDC(nullptr)) {
        read = GetSystemPaletteEntries(screen, 0, 256, out);
        ReleaseDC(nullptr, screen);
    }
    // Starts where the screen's entries ended: with none read, all 256 become grey.
    for (UINT i = read; i < 256; ++i) {
        const BYTE grey = static_cast<BYTE>(i);
        out[i] = {grey, grey, grey, 0};
    }
    // Set last, because either source above may have filled this entry.
    out[kPaletteDiscIndex] = {red, green, blue, 0};
}

} // namespace blockreader
