// The formats the source's one stream offers: the block's format and its
// converted types when the block publishes a usable one, otherwise the camera's five RGB
// formats at the default size, whose samples carry the fallback picture.
#pragma once

#include <windows.h>
#include <mfobjects.h>

#include "reader/FrameFormat.h"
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
    bool fromBlock;                  // samples come from the block's frames
    LONGLONG interval;               // 100-ns units between samples
    bool followsWriter;              // one sample per frame the writer publishes
    bool converted;                  // made from the block's frames by conversion
    blockreader::FrameFormat format; // a block offer's frames, as the reader states them
};

// A header the reader can stream (blockreader::IsStreamableHeader) is
// offered as it is and in the types the reader converts it to, at the
// writer's rate when it keeps a frame record: NV12 first when the block is
// not NV12 (the type Media Foundation applications and the camera service
// look for), then the block's own, then the rest. Any other header, or none,
// gets the RGB list.
std::vector<Offer> OffersFor(const std::optional<SharedVideoHeader>& header);

// The offer a client gets that chooses none: the first listed. Source
// readers report the first type as current when the client sets none (Wine's
// does so whatever the handler says), so delivering any other type would
// hand the client bytes of a layout it was not told about. On an NV12 block
// that is still the block's own type, one copy.
inline constexpr size_t kDefaultOffer = 0;

// The Media Foundation type of an offer; nullptr when out of memory.
HRESULT CreateMediaType(const Offer& offer, IMFMediaType** type);

// The Media Foundation subtype of a block subtype (the RGB subtypes differ
// between the two frameworks; FOURCC subtypes are the same GUIDs).
GUID MediaFoundationSubtype(const GUID& blockSubtype);

} // namespace veltmf
