/*
 * Turns the state of a shared block into the list of formats the stream offers, and turns a chosen
 * offer into a Media Foundation type. OffersFor takes the block path when the header is streamable
 * and otherwise returns five fixed RGB offers. Each Offer carries its size, interval and subtype,
 * so CreateMediaType works from the offer alone and never looks at the block again. Block subtypes
 * are translated while the list is built, and the later comparisons rely on that.
 */
#include "mfsource/StreamFormats.h"

#include "reader/ClientLayouts.h"
#include "reader/FallbackColours.h"
#include "reader/FrameFormat.h"
#include "reader/Pacer.h"

#include <mfapi.h>
#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <numeric>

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
            false,
            kFrameInterval,
            false,
            false,
            {}};
}

bool IsRgb(const GUID& subtype)
{
    return subtype == MFVideoFormat_RGB32 || subtype == MFVideoFormat_ARGB32 || subtype == MFVideoFormat_RGB24 ||
           subtype == MFVideoFormat_RGB565 || subtype == MFVideoFormat_RGB555 || subtype == MFVideoFormat_RGB8;
}

// The screen's palette with the disc's entry red, as the camera's RGB8 type has.
HRESULT SetPalette(IMFMediaType* type)
{
    const blockreader::FallbackColour* disc = blockreader::FallbackColourOf(8);
    PALETTEENTRY screen[256];
    blockreader::ScreenPaletteWithDisc(disc->red, disc->green, disc->blue, screen);
    // Zeroed first because only the three colours are copied, which leaves each entry's alpha at
    // 0.
    MFPaletteEntry entries[256] = {};
    for (int i = 0; i < 256; ++i) {
        entries[i].ARGB.rgbRed = screen[i].peRed;
        entries[i].ARGB.rgbGreen = screen[i].peGreen;
        entries[i].ARGB.rgbBlue = screen[i].peBlue;
    }
    return type->SetBlob(MF_MT_PALETTE, reinterpret_cast<const UINT8*>(entries), sizeof entries);
}

} // namespace

std::vector<Offer> OffersFor(const std::optional<SharedVideoHeader>& header)
{
    if (header && blockreader::IsStreamableHeader(*header)) {
        const uint32_t writerUs = blockreader::OfferedIntervalUs(*header);
        // Microseconds become 100-ns units: 16667 gives 166670. A writer interval of 0 means no
        // known rate, so the default 400000 is used and followsWriter stays false.
        const LONGLONG interval = writerUs ? LONGLONG{writerUs} * 10 : kFrameInterval;
        std::vector<Offer> offers;
        const std::vector<blockreader::FrameFormat> formats = blockreader::OfferedFormats(*header);
        for (size_t i = 0; i < formats.size(); ++i) {
            // Index 0 is taken as the block's own format and every later one as a conversion, so
            // the order of OfferedFormats matters here.
            const blockreader::FrameFormat& f = formats[i];
            offers.push_back({MediaFoundationSubtype(f.subtype), f.width, f.height, f.bitCount, f.frameSize, true,
                              interval, writerUs != 0, i != 0, f});
        }
        // NV12 at the block's size, where it is a conversion, goes first.
        for (size_t i = 1; i < offers.size(); ++i) {
            if (IsEqualGUID(offers[i].subtype, MFVideoFormat_NV12) && offers[i].width == offers[0].width &&
                offers[i].height == offers[0].height) {
                // The rotation moves one entry to the front and keeps the others in order: block,
                // A, NV12, B becomes NV12, block, A, B. A swap would push the block's own format
                // behind A. The converted flag moves with its entry, so the first offer can be a
                // converted one.
                std::rotate(offers.begin(), offers.begin() + i, offers.begin() + i + 1);
                break;
            }
        }
        return offers;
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
    // A subtype outside the table is returned unchanged.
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
    // Keeps the first failure: later calls still run, but their results no longer replace hr, so
    // one check at the end is enough.
    const auto set = [&](HRESULT result) {
        if (SUCCEEDED(hr))
            hr = result;
    };
    set(created->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video));
    set(created->SetGUID(MF_MT_SUBTYPE, offer.subtype));
    set(MFSetAttributeSize(created, MF_MT_FRAME_SIZE, offer.width, offer.height));
    // The rate is 10^7 / interval frames a second, as a reduced fraction.
    const LONGLONG interval = offer.interval > 0 ? offer.interval : kFrameInterval;
    // An interval of 400000 has divisor 400000 and gives 25/1. An interval of 166670 has divisor
    // 10 and gives 1000000/16667, just under 60 frames a second.
    const LONGLONG divisor = std::gcd(LONGLONG{10000000}, interval);
    set(MFSetAttributeRatio(created, MF_MT_FRAME_RATE, static_cast<UINT32>(10000000 / divisor),
                            static_cast<UINT32>(interval / divisor)));
    set(MFSetAttributeRatio(created, MF_MT_PIXEL_ASPECT_RATIO, 1, 1));
    set(created->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive));
    set(created->SetUINT32(MF_MT_ALL_SAMPLES_INDEPENDENT, TRUE));
    set(created->SetUINT32(MF_MT_FIXED_SIZE_SAMPLES, TRUE));
    set(created->SetUINT32(MF_MT_SAMPLE_SIZE, offer.sampleSize));
    // The attribute is unsigned, so the negative stride is stored as its 32-bit pattern: a row of
    // 6240 bytes is written as the bits of -6240.
    if (IsRgb(offer.subtype)) {
        // The block's RGB frames are bottom-up bitmaps: a negative stride.
        const int32_t stride = sharedvideo::RowStride<int32_t>(offer.width, offer.bitCount);
        set(created->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(-stride)));
    }
    if (offer.subtype == MFVideoFormat_RGB8)
        set(SetPalette(created));
    // Releasing here drops the half-filled type, and the caller's pointer stays null.
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *type = created;
    return S_OK;
}

} // namespace veltmf
