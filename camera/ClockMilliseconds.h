// The module's own millisecond clock, used to pace sample delivery
// independently of the graph's reference clock.
#pragma once

#include <cstdint>

namespace tamsel {

// Performance counter in milliseconds, truncated to 32 bits; the tick count
// when the machine has no usable performance counter.
uint32_t ClockMilliseconds();

} // namespace tamsel
