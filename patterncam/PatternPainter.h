// Paints the pattern camera's moving test picture (scrolling colour bars and
// a box that travels down the picture) and stamps it (see PatternFrame.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "patterncam/PatternFormats.h"
#include "patterncam/PatternFrame.h"

namespace patterncam {

// Fills `buffer` (at least FrameBytes(capability) bytes) with frame
// `stamp.frameNumber` of the pattern and writes both stamps.
void PaintFrame(const Capability& capability, const patterncam::Stamp& stamp, uint8_t* buffer);

} // namespace patterncam
