// Saves one frame as a 24-bit BMP file that any picture viewer opens,
// converting YUV and 16-bit RGB frames on the way.
#pragma once

#include "tools/camgrab/FrameCheck.h"

#include <string>

bool SaveFrameAsBmp(const std::wstring& path, const VideoFormat& format, const uint8_t* data, size_t size);
