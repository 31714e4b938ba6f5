// How one input sample of an accepted video type becomes the frame of a
// shared video block: the header to publish, and the rows to copy.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <cstdint>

#include "shared/SharedVideoHeader.h"

namespace sharedmem {

// One run of rows copied from the sample into the block's frame. The source
// pitch is signed: a negative pitch walks the sample upwards, which turns a
// top-down RGB input into the bottom-up rows that readers expect.
struct RowCopy
{
    int64_t sourceOffset = 0;  // first row to read
    int64_t sourcePitch = 0;   // bytes from one read row to the next
    uint32_t targetOffset = 0; // first row to write, from the frame start
    uint32_t targetPitch = 0;
    uint32_t rowBytes = 0;
    uint32_t rows = 0;
};

struct FrameLayout
{
    GUID subtype = GUID_NULL;
    uint16_t width = 0; // published picture width
    int16_t height = 0; // published picture height, always positive
    uint16_t bitCount = 0;
    uint32_t compression = 0; // the input's biCompression
    uint32_t frameSize = 0;   // published frame bytes, what readers derive
    uint32_t sampleBytes = 0; // bytes every input sample must carry
    bool contiguous = false;  // one straight copy of frameSize bytes will do
    int copyCount = 0;
    RowCopy copies[3]; // one per plane
};

// Describes an input type, or says why it is refused (VFW_E_TYPE_NOT_ACCEPTED
// for anything the block cannot carry, E_POINTER for no type).
HRESULT DescribeVideoInput(const AM_MEDIA_TYPE* type, FrameLayout* layout);

// The header that announces this layout to readers.
SharedVideoHeader HeaderFor(const FrameLayout& layout);

// Copies one sample (layout.sampleBytes long) into a frame of layout.frameSize
// bytes. Bytes of the frame beyond the picture (row padding of planar types)
// are left as they are.
void CopyFrame(const FrameLayout& layout, const uint8_t* sample, uint8_t* frame);

} // namespace sharedmem
