// The formats the source's one stream offers: exactly the block's format
// when the block publishes a usable one, otherwise the camera's five RGB
// formats at the default size, whose samples carry the fallback picture.
#pragma once

#include <windows.h>
#include <mfobjects.h>

#include "shared/SharedVideoHeader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace veltmf {

inline constexpr int kDefaultWidth = 1560;
inline constexpr int kDefaultHeight = 700;
// One frame every 40 ms, in 100-ns units.
inline constexpr LONGLONG kFrameInterval = 400000;

struct Offer
{
    GUID subtype; // Media Foundation subtype
    int width;
    int height;
    uint16_t bitCount;
    uint32_t sampleSize;
    bool fromBlock; // samples copy the block's frame
};

// A header whose frame can be copied into samples as it is: a published
// format at least 20 × 20, bottom-up, whose frame size is what the width,
// height and bit count state. Any other header gets the RGB list.
bool IsUsableHeader(const SharedVideoHeader& header);

std::vector<Offer> OffersFor(const std::optional<SharedVideoHeader>& header);

// The Media Foundation type of an offer; nullptr when out of memory.
HRESULT CreateMediaType(const Offer& offer, IMFMediaType** type);

// The Media Foundation subtype of a block subtype (the RGB subtypes differ
// between the two frameworks; FOURCC subtypes are the same GUIDs).
GUID MediaFoundationSubtype(const GUID& blockSubtype);

// The disc's colour for a pixel depth (the camera's colours); false for
// depths without one, whose fallback samples stay zero.
bool FallbackColour(uint16_t bitCount, uint8_t colour[4], int* pixelSize);

} // namespace veltmf
