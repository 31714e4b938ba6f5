// The feeder's eight chains; chain i serves channel i + 1.
#pragma once

#include "feeder/capture/VideoChain.h"

#include <array>

inline constexpr int ChainCount = 8;

// Static lifetime: shut every chain down before COM is uninitialised.
extern std::array<VideoChain, ChainCount> videoChains;
