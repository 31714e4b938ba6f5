#include "VideoChains.h"

std::array<VideoChain, ChainCount> videoChains;
