// What the pin offers and accepts, with and without a block.
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include <dvdmedia.h>

#include <climits>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

// Checks which media types a camera's output pin lists, accepts and reports, by comparing them
// with expected values. Where a test needs a block, a TestWriter publishes a frame header under a
// unique name and a TestCamera on the same name picks it up; with no writer under that name the
// pin falls back to RGB types of 1560 x 700. Proposal builds the types handed to the pin, while
// Enumerate and Free bracket a whole listing. Types received as AM_MEDIA_TYPE pointers belong to
// the test, which releases them with DeleteMediaType.
struct OfferedType
{
    const GUID* subtype;
    WORD bitCount;
    DWORD compression;
    // Compared only where compression is BI_BITFIELDS; the zeros in the other rows are
    // placeholders.
    DWORD masks[3];
};

// Asks for one type at a time until Next returns something other than S_OK. If the enumerator
// cannot be had the list is empty, so callers must check the count before indexing. The caller
// owns every pointer in the list and hands it to Free.
std::vector<AM_MEDIA_TYPE*> Enumerate(IPin* pin)
{
    std::vector<AM_MEDIA_TYPE*> types;
    ComPtr<IEnumMediaTypes> e;
    if (FAILED(pin->EnumMediaTypes(&e)))
        return types;
    AM_MEDIA_TYPE* type = nullptr;
    // The fetched count may be null only because a single item is requested.
    while (e->Next(1, &type, nullptr) == S_OK)
        types.push_back(type);
    return types;
}

// DeleteMediaType releases both the format block and the structure; clearing the vector afterwards
// leaves no dangling pointers with the caller.
void Free(std::vector<AM_MEDIA_TYPE*>& types)
{
    for (auto* t : types)
        DeleteMediaType(t);
    types.clear();
}

// Precondition: pbFormat holds at least a VIDEOINFOHEADER, as nothing is checked here. The
// reference points into the type's own format block, so it must not be used after the type is
// deleted or its format replaced. CMediaType derives from AM_MEDIA_TYPE, so both kinds can be
// passed.
const BITMAPINFOHEADER& Bmi(const AM_MEDIA_TYPE* type)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
}

// A proposal as a downstream filter would make it.
CMediaType Proposal(const GUID& subtype, LONG width, LONG height, WORD bitCount, bool fixedSize = true,
                    ULONG formatLength = sizeof(VIDEOINFOHEADER), REFERENCE_TIME frameInterval = 0)
{
    // What a FOURCC type states, for the subtypes these tests use.
    const DWORD compression = subtype == kYuy2 ? 0x32595559u : BI_RGB;
    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    // Any size but 0 marks the samples as fixed-size. The value 1 matches no real frame, so the
    // accepted proposals also show that the pin does not compare the sample size.
    if (fixedSize)
        type.SetSampleSize(1);
    else
        type.SetVariableSize();
    // A length of 0 leaves the type without a format block, which is how the tests propose a
    // missing one.
    if (formatLength) {
        BYTE* format = type.AllocFormatBuffer(formatLength);
        // The new buffer has undefined contents; zeroing it keeps unset fields, such as the source
        // and target rectangles, from varying between runs.
        memset(format, 0, formatLength);
        // VIDEOINFOHEADER takes 88 bytes (48 before the bitmap header, 40 for it). A shorter
        // block, such as the 80 bytes of one case, stays all zero because the structure does not
        // fit.
        if (formatLength >= sizeof(VIDEOINFOHEADER)) {
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format);
            info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info->bmiHeader.biWidth = width;
            info->bmiHeader.biHeight = height;
            info->bmiHeader.biBitCount = bitCount;
            info->bmiHeader.biPlanes = 1;
            info->bmiHeader.biCompression = compression;
            // In units of 100 ns: 400000 is 25 frames a second. The default 0 states no rate.
            info->AvgTimePerFrame = frameInterval;
        }
    }
    return type;
}

class CameraMediaTypes : public ComTest
{};

// Uses a name nobody writes to, so the list comes from the pin's defaults. The order matters as
// much as the contents, since entry i is compared with row i.
TEST_F(CameraMediaTypes, WithoutBlockTheFiveRgbTypesOfTheDefaultSizeInOrder)
{
    TestCamera camera(UniqueBlockName(L"none"));
    ComPtr<IPin> pin;
    ASSERT_EQ(camera.pin->NonDelegatingQueryInterface(IID_IPin, reinterpret_cast<void**>(pin.GetAddressOf())), S_OK);
    auto types = Enumerate(pin.Get());

    const OfferedType expected[] = {
        {&MEDIASUBTYPE_RGB32, 32, BI_RGB, {0, 0, 0}},
        {&MEDIASUBTYPE_RGB24, 24, BI_RGB, {0, 0, 0}},
        {&MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
        {&MEDIASUBTYPE_RGB555, 16, BI_BITFIELDS, {0x7C00, 0x03E0, 0x001F}},
        {&MEDIASUBTYPE_RGB8, 8, BI_RGB, {0, 0, 0}},
    };
    // Has to stop the test on a mismatch, because the loop below indexes five entries.
    ASSERT_EQ(types.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const AM_MEDIA_TYPE* t = types[i];
        EXPECT_EQ(t->majortype, MEDIATYPE_Video);
        EXPECT_EQ(t->subtype, *expected[i].subtype);
        EXPECT_EQ(t->formattype, FORMAT_VideoInfo);
        EXPECT_TRUE(t->bFixedSizeSamples);
        EXPECT_FALSE(t->bTemporalCompression);
        // This is sizeof(VIDEOINFO): 88 bytes of header, 12 of masks and 1024 of palette make
        // 1124, rounded up to a multiple of 8. The assertion also guards the cast below, which
        // reads masks lying beyond a plain VIDEOINFOHEADER.
        ASSERT_EQ(t->cbFormat, 1128u);
        const auto* info = reinterpret_cast<const VIDEOINFO*>(t->pbFormat);
        EXPECT_EQ(info->bmiHeader.biSize, 40u);
        EXPECT_EQ(info->bmiHeader.biWidth, 1560);
        EXPECT_EQ(info->bmiHeader.biHeight, 700);
        EXPECT_EQ(info->bmiHeader.biPlanes, 1);
        EXPECT_EQ(info->bmiHeader.biBitCount, expected[i].bitCount);
        EXPECT_EQ(info->bmiHeader.biCompression, expected[i].compression);
        // Rows are rounded up to whole 32-bit units. For RGB24, 24 x 1560 = 37440 bits is 1170
        // units or 4680 bytes, and 700 rows make 3276000 bytes.
        const DWORD size = ((expected[i].bitCount * 1560 + 31) / 32) * 4 * 700;
        EXPECT_EQ(info->bmiHeader.biSizeImage, size);
        EXPECT_EQ(t->lSampleSize, size);
        EXPECT_EQ(info->AvgTimePerFrame, 400000); // 25 frames a second
        EXPECT_EQ(info->dwBitRate, 0u);
        if (expected[i].compression == BI_BITFIELDS) {
            EXPECT_EQ(memcmp(info->dwBitMasks, expected[i].masks, sizeof expected[i].masks), 0);
        }
        // Only the 8-bit type has a palette, and it states all 256 entries.
        EXPECT_EQ(info->bmiHeader.biClrUsed, expected[i].bitCount == 8 ? 256u : 0u);
    }
    Free(types);
}

// The block's own type first, exactly as the header states it; the types
// converted from it follow (their list is the reader's, tested there).
TEST_F(CameraMediaTypes, BlockOffersItsOwnFormatFirst)
{
    const std::wstring name = UniqueBlockName(L"fmt");
    TestWriter writer(name, 48 + 1920 * 1080 * 2);
    ASSERT_TRUE(writer.Ok());
    // The low half of YUY2's FOURCC is 0x5559. Publishing 0x5955 instead lets the check below tell
    // a value taken from the header from one derived from the subtype.
    writer.Publish(kYuy2, 1920 * 1080 * 2, 1920, 1080, 16, 0x5955);
    TestCamera camera(name);

    CMediaType first;
    ASSERT_EQ(camera.pin->GetMediaType(0, &first), S_OK);
    EXPECT_EQ(first.subtype, kYuy2);
    const BITMAPINFOHEADER& bmi = Bmi(&first);
    EXPECT_EQ(bmi.biWidth, 1920);
    EXPECT_EQ(bmi.biHeight, 1080);
    EXPECT_EQ(bmi.biBitCount, 16);
    EXPECT_EQ(bmi.biCompression, 0x5955u); // not the FOURCC's low half: passed on as it is
    EXPECT_EQ(bmi.biSizeImage, 1920u * 1080 * 2);
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(first.Format())->AvgTimePerFrame, 400000);

    // NV12, I420, RGB32, RGB24 at 1920 x 1080, then five formats at five sizes.
    CMediaType second;
    // Index 0 is the block's own type, so the converted ones start at 1.
    ASSERT_EQ(camera.pin->GetMediaType(1, &second), S_OK);
    EXPECT_EQ(second.subtype, MEDIASUBTYPE_NV12);
    EXPECT_EQ(Bmi(&second).biWidth, 1920);
    EXPECT_EQ(Bmi(&second).biHeight, 1080);
    EXPECT_EQ(Bmi(&second).biSizeImage, 1920u * 1080 * 3 / 2);
    CMediaType last;
    // One own type, four at full size and 5 x 5 smaller ones make 30, so 29 is the last index.
    ASSERT_EQ(camera.pin->GetMediaType(29, &last), S_OK);
    EXPECT_EQ(last.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(Bmi(&last).biWidth, 320);
    EXPECT_EQ(Bmi(&last).biHeight, 240) << "RGB bottom-up, as the block's";
    // The end of the list is reported with a success code, so a caller looping on SUCCEEDED would
    // not stop here. A negative index, in contrast, is an error.
    EXPECT_EQ(camera.pin->GetMediaType(30, &last), VFW_S_NO_MORE_ITEMS);
    EXPECT_EQ(camera.pin->GetMediaType(-1, &second), E_INVALIDARG);
    EXPECT_EQ(camera.pin->GetMediaType(0, nullptr), E_POINTER);
}

// The header's 16-bit compression field cannot hold a FOURCC: every type the
// pin states (offered, in the capabilities, as its format) carries the
// subtype's whole FOURCC, and only that is accepted.
TEST_F(CameraMediaTypes, FourccSubtypesStateTheirWholeFourcc)
{
    // A FOURCC subtype carries the code in its first field and shares the remaining fields with
    // the others of its kind; the stated value expected below equals that first field.
    const GUID nv12 = {0x3231564E, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const GUID uyvy = {0x59565955, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    struct Case
    {
        const char* what;
        const GUID* subtype;
        uint16_t bitCount;
        // What the writer puts into the block's header, limited to 16 bits.
        uint16_t headerCompression;
        // What biCompression must be in the types the pin hands out.
        DWORD stated;
    };
    const Case cases[] = {
        {"YUY2, low half in the header", &kYuy2, 16, 0x5559, 0x32595559},
        {"YUY2, 0 in the header", &kYuy2, 16, 0, 0x32595559},
        {"UYVY", &uyvy, 16, 0x5955, 0x59565955},
        {"NV12", &nv12, 12, 0x564E, 0x3231564E},
        {"RGB24 keeps BI_RGB", &MEDIASUBTYPE_RGB24, 24, BI_RGB, BI_RGB},
        {"RGB565 keeps BI_BITFIELDS", &MEDIASUBTYPE_RGB565, 16, BI_BITFIELDS, BI_BITFIELDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueBlockName(L"fourcc");
        // Frame size with rows padded to 32 bits. For NV12, 640 x 12 = 7680 bits gives 960 bytes a
        // row and 460800 for 480 rows, the same as 640 x 480 x 3 / 2.
        const uint32_t frameSize = ((640u * c.bitCount + 31) / 32) * 4 * 480;
        TestWriter writer(name, 48 + frameSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(*c.subtype, frameSize, 640, 480, c.bitCount, c.headerCompression);
        TestCamera camera(name);

        CMediaType offered;
        ASSERT_EQ(camera.pin->GetMediaType(0, &offered), S_OK);
        EXPECT_EQ(Bmi(&offered).biCompression, c.stated);
        AM_MEDIA_TYPE* caps = nullptr;
        // The capability structure is optional: with null the call still returns the type.
        ASSERT_EQ(camera.pin->GetStreamCaps(0, &caps, nullptr), S_OK);
        EXPECT_EQ(Bmi(caps).biCompression, c.stated);
        DeleteMediaType(caps);
        AM_MEDIA_TYPE* format = nullptr;
        ASSERT_EQ(camera.pin->GetFormat(&format), S_OK);
        EXPECT_EQ(Bmi(format).biCompression, c.stated);
        DeleteMediaType(format);

        EXPECT_EQ(camera.pin->CheckMediaType(&offered), S_OK);
        // The two RGB rows state the header's value itself, so they have no wrong variant to try.
        if (c.stated != c.headerCompression) {
            auto* info = reinterpret_cast<VIDEOINFOHEADER*>(offered.Format());
            // Changes one field of a type that was accepted just above, so the refusal can come
            // only from the compression.
            info->bmiHeader.biCompression = c.headerCompression;
            EXPECT_EQ(camera.pin->CheckMediaType(&offered), E_INVALIDARG);
        }
    }
}

// A width of 0 makes the pin ignore both dimensions: the height of 1080 is dropped too and 1560 x
// 700 stays. The subtype is still taken over from the header.
TEST_F(CameraMediaTypes, HeaderWithZeroWidthKeepsTheSizeButTakesSubtypeAndFrameSize)
{
    const std::wstring name = UniqueBlockName(L"w0");
    TestWriter writer(name, 4096);
    writer.Publish(kYuy2, 1000, 0, 1080, 16);
    TestCamera camera(name);
    EXPECT_EQ(camera.pin->Width(), 1560);
    EXPECT_EQ(camera.pin->Height(), 700);
    CMediaType type;
    ASSERT_EQ(camera.pin->GetMediaType(0, &type), S_OK);
    EXPECT_EQ(type.subtype, kYuy2);
    // With such a header there are no converted types: the list ends after the block's own.
    EXPECT_EQ(camera.pin->GetMediaType(1, &type), VFW_S_NO_MORE_ITEMS);
}

// Each row differs from an acceptable proposal in one respect. Four cameras are needed, because
// the answer depends on whether there is a block and on the configured size.
TEST_F(CameraMediaTypes, CheckMediaTypeRefusesEveryOtherProposal)
{
    const std::wstring name = UniqueBlockName(L"chk");
    TestWriter writer(name, 48 + 1920 * 1080 * 2);
    writer.Publish(kYuy2, 1920 * 1080 * 2, 1920, 1080, 16);
    TestCamera blockCamera(name);
    TestCamera rgbCamera(UniqueBlockName(L"chk_none"));
    TestCamera smallCamera(UniqueBlockName(L"chk_small"));
    // The pin accepts this setting and would offer 16 x 16, yet a type below 20 is refused; the
    // camera after it sits exactly on the limit.
    smallCamera.config->SetWidth(16);
    smallCamera.config->SetHeight(16);
    TestCamera twentyCamera(UniqueBlockName(L"chk_20"));
    twentyCamera.config->SetWidth(20);
    twentyCamera.config->SetHeight(20);

    struct Case
    {
        const char* what;
        // Not owned; the cameras are declared before the table and so outlive it.
        TestCamera* camera;
        CMediaType type;
        HRESULT expected;
    };
    // The height's sign is ignored here, so -1080 matches the block's 1080. A frame interval of 0
    // passes as unstated and 400000 as the pin's own rate, while 333333, about 30 frames a second,
    // is refused.
    Case cases[] = {
        {"block format", &blockCamera, Proposal(kYuy2, 1920, 1080, 16), S_OK},
        {"block format upside down", &blockCamera, Proposal(kYuy2, 1920, -1080, 16), S_OK},
        {"an offered smaller size", &blockCamera, Proposal(kYuy2, 1280, 720, 16), S_OK},
        {"a size not offered", &blockCamera, Proposal(kYuy2, 1000, 500, 16), E_INVALIDARG},
        {"an offered RGB type in block mode", &blockCamera, Proposal(MEDIASUBTYPE_RGB24, 640, 360, 24), S_OK},
        {"a subtype not offered in block mode", &blockCamera, Proposal(MEDIASUBTYPE_RGB565, 1920, 1080, 16),
         E_INVALIDARG},
        {"variable-size samples", &blockCamera, Proposal(kYuy2, 1920, 1080, 16, false), E_INVALIDARG},
        {"no format block", &blockCamera, Proposal(kYuy2, 1920, 1080, 16, true, 0), E_INVALIDARG},
        {"format block too short", &blockCamera, Proposal(kYuy2, 1920, 1080, 16, true, 80), E_INVALIDARG},
        {"the pin's frame rate", &blockCamera, Proposal(kYuy2, 1920, 1080, 16, true, 88, 400000), S_OK},
        {"another frame rate", &blockCamera, Proposal(kYuy2, 1920, 1080, 16, true, 88, 333333), E_INVALIDARG},
        {"each RGB type", &rgbCamera, Proposal(MEDIASUBTYPE_RGB8, 1560, 700, 8), S_OK},
        {"RGB565", &rgbCamera, Proposal(MEDIASUBTYPE_RGB565, 1560, 700, 16), S_OK},
        {"RGB555", &rgbCamera, Proposal(MEDIASUBTYPE_RGB555, 1560, 700, 16), S_OK},
        {"RGB24", &rgbCamera, Proposal(MEDIASUBTYPE_RGB24, 1560, 700, 24), S_OK},
        {"RGB32", &rgbCamera, Proposal(MEDIASUBTYPE_RGB32, 1560, 700, 32), S_OK},
        {"YUY2 in RGB mode", &rgbCamera, Proposal(kYuy2, 1560, 700, 16), E_INVALIDARG},
        {"below 20", &smallCamera, Proposal(MEDIASUBTYPE_RGB32, 16, 16, 32), E_INVALIDARG},
        {"exactly 20", &twentyCamera, Proposal(MEDIASUBTYPE_RGB32, 20, 20, 32), S_OK},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.camera->pin->CheckMediaType(&c.type), c.expected);
    }
    // Matches the accepted first row in all but the major type, so that alone causes the refusal.
    CMediaType audio = Proposal(kYuy2, 1920, 1080, 16);
    audio.SetType(&MEDIATYPE_Audio);
    EXPECT_EQ(blockCamera.pin->CheckMediaType(&audio), E_INVALIDARG);
    EXPECT_EQ(blockCamera.pin->CheckMediaType(nullptr), E_POINTER);
}

// A negative height in the header is passed on in the offered type, but then neither that type nor
// its upright twin is accepted. Compare the table above, where a positive header height accepts
// both signs.
TEST_F(CameraMediaTypes, NegativeHeaderHeightIsOfferedButNeverAccepted)
{
    const std::wstring name = UniqueBlockName(L"neg");
    TestWriter writer(name, 48 + 640 * 480 * 2);
    writer.Publish(kYuy2, 640 * 480 * 2, 640, -480, 16);
    TestCamera camera(name);
    CMediaType offered;
    ASSERT_EQ(camera.pin->GetMediaType(0, &offered), S_OK);
    EXPECT_EQ(Bmi(&offered).biHeight, -480);
    EXPECT_EQ(camera.pin->CheckMediaType(&offered), E_INVALIDARG);
    CMediaType upright = Proposal(kYuy2, 640, 480, 16);
    EXPECT_EQ(camera.pin->CheckMediaType(&upright), E_INVALIDARG);
}

TEST_F(CameraMediaTypes, SetWidthAppliesToTheOfferedTypesUntilAHeaderReplacesIt)
{
    const std::wstring name = UniqueBlockName(L"setw");
    // Opened before any block of this name exists, so that the configured size applies at first
    // and the header can take over later.
    TestCamera camera(name);
    EXPECT_EQ(camera.config->SetWidth(10), S_OK);
    CMediaType narrow;
    ASSERT_EQ(camera.pin->GetMediaType(0, &narrow), S_OK);
    EXPECT_EQ(Bmi(&narrow).biWidth, 10);
    // Setting a width of 10 succeeds and the type is offered, but the lower limit of 20 applies
    // when a type is checked.
    EXPECT_EQ(camera.pin->CheckMediaType(&narrow), E_INVALIDARG);

    camera.config->SetWidth(640);
    camera.config->SetHeight(480);
    TestWriter writer(name, 48 + 1920 * 1080 * 2);
    // The block appears while the camera is already open. The next GetMediaType call sees it, and
    // its size wins over the 640 x 480 just configured.
    writer.Publish(kYuy2, 1920 * 1080 * 2, 1920, 1080, 16);
    CMediaType fromBlock;
    ASSERT_EQ(camera.pin->GetMediaType(0, &fromBlock), S_OK);
    EXPECT_EQ(Bmi(&fromBlock).biWidth, 1920);
    EXPECT_EQ(Bmi(&fromBlock).biHeight, 1080);
}

TEST_F(CameraMediaTypes, StreamCapsDescribeTheOfferedTypes)
{
    TestCamera camera(UniqueBlockName(L"caps"));
    int count = 0, size = 0;
    EXPECT_EQ(camera.pin->GetNumberOfCapabilities(&count, &size), S_OK);
    // Without a block the count is 1, although indices 0 to 4 below all return a type.
    EXPECT_EQ(count, 1);
    // This is sizeof(VIDEO_STREAM_CONFIG_CAPS), the buffer a caller has to supply to
    // GetStreamCaps.
    EXPECT_EQ(size, 128);
    EXPECT_EQ(camera.pin->GetNumberOfCapabilities(nullptr, &size), E_POINTER);

    const int bits[] = {32, 24, 16, 16, 8};
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(camera.pin->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        ASSERT_NE(type, nullptr);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        EXPECT_EQ(info->AvgTimePerFrame, 400000);
        // 480 is 8 bits times 60 frames: the rate is stated for the fastest delivery, not for the
        // 25 frames in AvgTimePerFrame. RGB32 gives 4368000 x 480 = 2096640000, which still fits a
        // LONG.
        EXPECT_EQ(info->dwBitRate, info->bmiHeader.biSizeImage * 480);
        EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
        EXPECT_EQ(caps.InputSize.cx, 1560);
        EXPECT_EQ(caps.MaxOutputSize.cy, 700);
        EXPECT_EQ(caps.CropGranularityX, 1);
        EXPECT_EQ(caps.OutputGranularityY, 1);
        EXPECT_EQ(caps.StretchTapsX, 0);
        // 166666 units of 100 ns are 60 frames a second and 10000000 are one. The lowest bit rate
        // is therefore the bits of a single frame, and the highest is 60 times that.
        EXPECT_EQ(caps.MinFrameInterval, 166666);
        EXPECT_EQ(caps.MaxFrameInterval, 10000000);
        EXPECT_EQ(caps.MinBitsPerSecond, 1560 * 700 * bits[index]);
        EXPECT_EQ(caps.MaxBitsPerSecond, caps.MinBitsPerSecond * 60);
        DeleteMediaType(type);
    }
    for (int index : {5, -1}) {
        // Starts as a non-null dummy, so the null check proves that the failing call cleared the
        // pointer.
        AM_MEDIA_TYPE* type = reinterpret_cast<AM_MEDIA_TYPE*>(1);
        EXPECT_EQ(camera.pin->GetStreamCaps(index, &type, nullptr), E_INVALIDARG);
        EXPECT_EQ(type, nullptr);
    }
    EXPECT_EQ(camera.pin->GetStreamCaps(0, nullptr, nullptr), E_POINTER);

    const std::wstring name = UniqueBlockName(L"caps_block");
    TestWriter writer(name, 48 + 1920 * 1080 * 2);
    writer.Publish(kYuy2, 1920 * 1080 * 2, 1920, 1080, 16);
    // Points the existing camera at the block, which replaces its RGB list with the block's types.
    camera.config->SetBlockName(name.c_str());
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(camera.pin->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.MinBitsPerSecond, 1920 * 1080 * 32);
    // 1920 x 1080 x 32 x 60 does not fit: the largest value, never a negative one.
    EXPECT_EQ(caps.MaxBitsPerSecond, LONG_MAX);
    // 4147200 x 480 = 1990656000 stays below LONG_MAX, so this value is exact while the one above
    // is capped.
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->dwBitRate, 1920u * 1080 * 2 * 480);
    DeleteMediaType(type);
    type = nullptr;
    // The converted types are capabilities too, each with its own size and depth.
    count = 0;
    ASSERT_EQ(camera.pin->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 30);
    // Index 0 is the own type and 1 to 4 have its size; 5 is the first format at the first smaller
    // size.
    ASSERT_EQ(camera.pin->GetStreamCaps(5, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_NV12);
    EXPECT_EQ(caps.MaxOutputSize.cx, 1280);
    EXPECT_EQ(caps.MaxOutputSize.cy, 720);
    EXPECT_EQ(caps.MinBitsPerSecond, 1280 * 720 * 12);
    DeleteMediaType(type);
    type = nullptr;
    // The count itself is one past the last valid index.
    EXPECT_EQ(camera.pin->GetStreamCaps(count, &type, nullptr), E_INVALIDARG);
    EXPECT_EQ(type, nullptr);
}

// A frame of 33177600 bytes has 265420800 bits, which fits. At 60 frames a second it is
// 15925248000, too large even for an unsigned DWORD.
TEST_F(CameraMediaTypes, BitRatesOfLargeFramesSaturate)
{
    const std::wstring name = UniqueBlockName(L"rate");
    const uint32_t frameSize = 3840u * 2160 * 4;
    TestWriter writer(name, 48 + uint64_t(frameSize));
    ASSERT_TRUE(writer.Ok());
    writer.Publish(MEDIASUBTYPE_RGB32, frameSize, 3840, 2160, 32, BI_RGB);
    TestCamera camera(name);
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(camera.pin->GetStreamCaps(0, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.MinBitsPerSecond, 3840 * 2160 * 32);
    EXPECT_EQ(caps.MaxBitsPerSecond, LONG_MAX);
    // The cap is LONG_MAX although the field is unsigned, so both rates saturate at the same
    // number.
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->dwBitRate, DWORD(LONG_MAX));
    DeleteMediaType(type);
}

// Three buffers, so that a filter holding a sample (Smart Tee, AVI Mux) does
// not stop the stream; what the downstream pin asked for stays.
TEST_F(CameraMediaTypes, AllocatorGetsThreeFrameBuffersAndKeepsTheOtherProperties)
{
    TestCamera camera(UniqueBlockName(L"alloc"));
    CMediaType rgb32 = Proposal(MEDIASUBTYPE_RGB32, 1560, 700, 32);
    // Gives the unconnected pin a current type; the buffer size expected below is that of this
    // RGB32 frame.
    ASSERT_EQ(camera.pin->SetFormat(&rgb32), S_OK);
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&allocator)), S_OK);

    // One request below the minimum of three, which is raised, and one above it, which is kept.
    const long asked[] = {1, 5};
    for (long buffers : asked) {
        SCOPED_TRACE(buffers);
        ALLOCATOR_PROPERTIES request{buffers, 0, 16, 0};
        ASSERT_EQ(camera.pin->DecideBufferSize(allocator.Get(), &request), S_OK);
        // Read back from the allocator, because what counts is what was set there. The allocator
        // is never committed, so its properties can be changed again in the second round.
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(allocator->GetProperties(&actual), S_OK);
        EXPECT_EQ(actual.cBuffers, buffers < 3 ? 3 : buffers);
        EXPECT_EQ(actual.cbBuffer, 1560 * 700 * 4);
        EXPECT_EQ(actual.cbAlign, 16);
        EXPECT_EQ(actual.cbPrefix, 0);
    }
}

// The call also has a lasting effect: the first offered type becomes the pin's current type.
TEST_F(CameraMediaTypes, GetFormatOnAnUnconnectedPinTakesTheFirstType)
{
    TestCamera camera(UniqueBlockName(L"getfmt"));
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(camera.pin->GetFormat(&type), S_OK);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(Bmi(type).biWidth, 1560);
    // The caller gets its own format block; deleting the result must not touch the pin's.
    EXPECT_NE(type->pbFormat, camera.pin->CurrentMediaType().pbFormat);
    EXPECT_EQ(camera.pin->CurrentMediaType().subtype, MEDIASUBTYPE_RGB32);
    DeleteMediaType(type);
    EXPECT_EQ(camera.pin->GetFormat(nullptr), E_POINTER);
}

TEST_F(CameraMediaTypes, SetFormatTakesAListedSubtypeAndRefusesOthers)
{
    TestCamera camera(UniqueBlockName(L"setfmt"));
    CMediaType rgb24 = Proposal(MEDIASUBTYPE_RGB24, 1560, 700, 24);
    EXPECT_EQ(camera.pin->SetFormat(&rgb24), S_OK);
    EXPECT_EQ(camera.pin->CurrentMediaType().subtype, MEDIASUBTYPE_RGB24);
    // The pin's format states the rate it delivers at, also when given none.
    EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(camera.pin->CurrentMediaType().Format())->AvgTimePerFrame,
              400000);
    // YUY2 is not in the list of a camera without a block, so it is refused even at the right
    // size.
    CMediaType yuy2 = Proposal(kYuy2, 1560, 700, 16);
    EXPECT_EQ(camera.pin->SetFormat(&yuy2), E_INVALIDARG);
    CMediaType noFormat = Proposal(MEDIASUBTYPE_RGB32, 1560, 700, 32, true, 0);
    // A missing format block gives a different error here than from CheckMediaType, which answers
    // E_INVALIDARG.
    EXPECT_EQ(camera.pin->SetFormat(&noFormat), E_UNEXPECTED);
    EXPECT_EQ(camera.pin->SetFormat(nullptr), E_POINTER);
}

} // namespace
