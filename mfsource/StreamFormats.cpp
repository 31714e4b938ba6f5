#include "mfsource/StreamFormats.h"

#include <mfapi.h>
#include <uuids.h>

#include <cstring>

namespace veltmf {

namespace {

uint64_t FrameBytes(int width, int height, uint16_t bitCount)
{
    return sharedvideo::FrameBytes(width, height, bitCount);
}

Offer RgbOffer(const GUID& subtype, uint16_t bitCount)
{
    return {subtype,
            kDefaultWidth,
            kDefaultHeight,
            bitCount,
            static_cast<uint32_t>(FrameBytes(kDefaultWidth, kDefaultHeight, bitCount)),
            false};
}

bool IsRgb(const GUID& subtype)
{
    return subtype == MFVideoFormat_RGB32 || subtype == MFVideoFormat_ARGB32 || subtype == MFVideoFormat_RGB24 ||
           subtype == MFVideoFormat_RGB565 || subtype == MFVideoFormat_RGB555 || subtype == MFVideoFormat_RGB8;
}

// The screen's palette with entry 10 red, as the camera's RGB8 type has.
HRESULT SetPalette(IMFMediaType* type)
{
    MFPaletteEntry entries[256] = {};
    PALETTEENTRY system[256] = {};
    UINT read = 0;
    if (HDC screen = GetDC(nullptr)) {
        read = GetSystemPaletteEntries(screen, 0, 256, system);
        ReleaseDC(nullptr, screen);
    }
    for (UINT i = 0; i < 256; ++i) {
        const BYTE grey = static_cast<BYTE>(i);
        entries[i].ARGB.rgbRed = i < read ? system[i].peRed : grey;
        entries[i].ARGB.rgbGreen = i < read ? system[i].peGreen : grey;
        entries[i].ARGB.rgbBlue = i < read ? system[i].peBlue : grey;
    }
    entries[10].ARGB.rgbRed = 255;
    entries[10].ARGB.rgbGreen = 0;
    entries[10].ARGB.rgbBlue = 0;
    return type->SetBlob(MF_MT_PALETTE, reinterpret_cast<const UINT8*>(entries), sizeof entries);
}

} // namespace

bool IsUsableHeader(const SharedVideoHeader& header)
{
    if (header.frameSize == 0 || header.bitCount == 0)
        return false;
    if (header.width < 20 || header.height < 20)
        return false;
    return FrameBytes(header.width, header.height, header.bitCount) == header.frameSize;
}

std::vector<Offer> OffersFor(const std::optional<SharedVideoHeader>& header)
{
    if (header && IsUsableHeader(*header)) {
        return {{MediaFoundationSubtype(header->subtype), header->width, header->height, header->bitCount,
                 header->frameSize, true}};
    }
    return {RgbOffer(MFVideoFormat_RGB32, 32), RgbOffer(MFVideoFormat_RGB24, 24), RgbOffer(MFVideoFormat_RGB565, 16),
            RgbOffer(MFVideoFormat_RGB555, 16), RgbOffer(MFVideoFormat_RGB8, 8)};
}

GUID MediaFoundationSubtype(const GUID& blockSubtype)
{
    struct Pair
    {
        const GUID* block;
        const GUID* mf;
    };
    static const Pair kPairs[] = {
        {&MEDIASUBTYPE_RGB32, &MFVideoFormat_RGB32},   {&MEDIASUBTYPE_ARGB32, &MFVideoFormat_ARGB32},
        {&MEDIASUBTYPE_RGB24, &MFVideoFormat_RGB24},   {&MEDIASUBTYPE_RGB565, &MFVideoFormat_RGB565},
        {&MEDIASUBTYPE_RGB555, &MFVideoFormat_RGB555}, {&MEDIASUBTYPE_RGB8, &MFVideoFormat_RGB8},
    };
    for (const Pair& pair : kPairs) {
        if (IsEqualGUID(*pair.block, blockSubtype))
            return *pair.mf;
    }
    return blockSubtype;
}

HRESULT CreateMediaType(const Offer& offer, IMFMediaType** type)
{
    if (!type)
        return E_POINTER;
    *type = nullptr;
    IMFMediaType* created = nullptr;
    HRESULT hr = MFCreateMediaType(&created);
    if (FAILED(hr))
        return hr;
    const auto set = [&](HRESULT result) {
        if (SUCCEEDED(hr))
            hr = result;
    };
    set(created->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video));
    set(created->SetGUID(MF_MT_SUBTYPE, offer.subtype));
    set(MFSetAttributeSize(created, MF_MT_FRAME_SIZE, offer.width, offer.height));
    set(MFSetAttributeRatio(created, MF_MT_FRAME_RATE, 25, 1));
    set(MFSetAttributeRatio(created, MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
    set(created->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive));
    set(created->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE));
    set(created->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE));
    set(created->SetUINT32(MF_MT_SAMPLE_SIZE, offer.sampleSize));
    if (IsRgb(offer.subtype)) {
        // The block's RGB frames are bottom-up bitmaps: a negative stride.
        const int32_t stride = sharedvideo::RowStride<int32_t>(offer.width, offer.bitCount);
        set(created->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(-stride)));
    }
    if (offer.subtype == MFVideoFormat_RGB8)
        set(SetPalette(created));
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *type = created;
    return S_OK;
}

bool FallbackColour(uint16_t bitCount, uint8_t colour[4], int* pixelSize)
{
    switch (bitCount) {
    case 8:
        std::memcpy(colour, "\x0A\x00\x00\x00", 4);
        *pixelSize = 1;
        return true;
    case 16:
        std::memcpy(colour, "\xF8\x00\x00\x00", 4);
        *pixelSize = 2;
        return true;
    case 24:
        std::memcpy(colour, "\x00\xFF\x00\x00", 4);
        *pixelSize = 3;
        return true;
    case 32:
        std::memcpy(colour, "\x00\xFF\xFF\x00", 4);
        *pixelSize = 4;
        return true;
    default:
        std::memset(colour, 0, 4);
        *pixelSize = 0;
        return false;
    }
}

} // namespace veltmf
