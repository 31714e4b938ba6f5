/*
 * Defines the one array that discovery fills with renderers.
 */
#include "feeder/capture/VideoChains.h"

std::array<VideoChain, ChainCount> videoChains;
