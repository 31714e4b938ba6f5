// Stream attributes the Frame Server reads from a camera source. Not in the
// mingw-w64 headers; the values are those of the Windows SDK's mfidl.h.
#pragma once

#include <windows.h>

namespace veltmf {

// {2939E7B8-A62E-4579-B674-D4073DFABBBA}: the stream's pin category.
inline constexpr GUID kDeviceStreamCategory = {
    0x2939E7B8, 0xA62E, 0x4579, {0xB6, 0x74, 0xD4, 0x07, 0x3D, 0xFA, 0xBB, 0xBA}};
// {11BD5120-D124-446B-88E6-17060257FFF9}: the stream's identifier.
inline constexpr GUID kDeviceStreamId = {0x11BD5120, 0xD124, 0x446B, {0x88, 0xE6, 0x17, 0x06, 0x02, 0x57, 0xFF, 0xF9}};
// {1CB378E9-B279-41D4-AF97-34A243E68320}: the stream may be shared by several clients.
inline constexpr GUID kDeviceStreamFrameServerShared = {
    0x1CB378E9, 0xB279, 0x41D4, {0xAF, 0x97, 0x34, 0xA2, 0x43, 0xE6, 0x83, 0x20}};
// {17145FD1-1B2B-423C-8001-2B6833ED3588}: the kind of frames (MFFrameSourceTypes).
inline constexpr GUID kDeviceStreamFrameSourceTypes = {
    0x17145FD1, 0x1B2B, 0x423C, {0x80, 0x01, 0x2B, 0x68, 0x33, 0xED, 0x35, 0x88}};
inline constexpr UINT32 kFrameSourceTypeColor = 0x0001;
// {FB6C4281-0353-11D1-905F-0000C0CC16BA}: the capture pin category.
inline constexpr GUID kPinCategoryCapture = {
    0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

} // namespace veltmf
