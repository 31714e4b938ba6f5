// The pattern camera as capture applications and the feeder see it: listed
// among capture devices, its capabilities, its pin category and formats.
#include <windows.h>
#include <dshow.h>
#include <dvdmedia.h>
#include <uuids.h>
#include <vfwmsgs.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "patterncam/PatternCamIds.h"
#include "tests/support/ComTest.h"

namespace {

using Microsoft::WRL::ComPtr;

// Finds the camera by its friendly name through the system device enumerator and checks what its
// first pin reports through the DirectShow interfaces. Each test starts with OpenFromCategory,
// which fills the camera, pin and streamConfig that the rest of the test uses. Media types
// received from the pin belong to the test: Bitmap reads their picture size and FreeType ends
// their life.
class PatternCameraDevice : public ComTest
{
protected:
    // The camera bound from the device list, and its first pin's interfaces.
    void OpenFromCategory(REFCLSID category)
    {
        ComPtr<ICreateDevEnum> devices;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)),
                  S_OK);
        ComPtr<IEnumMoniker> monikers;
        // An empty category gives S_FALSE and a null enumerator, so only S_OK lets the loop below
        // use it.
        ASSERT_EQ(devices->CreateClassEnumerator(category, &monikers, 0), S_OK);
        ComPtr<IMoniker> moniker;
        while (monikers->Next(1, &moniker, nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            VARIANT name;
            VariantInit(&name);
            // The order matters: the bag must exist before it is read, and bstrVal means something
            // only once the type is known to be VT_BSTR. A device without a readable name is
            // passed over.
            if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) &&
                SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
                std::wstring(name.bstrVal) == patterncam::kPatternCameraName) {
                // The break skips the clear at the end of the loop, so the name is freed here as
                // well.
                VariantClear(&name);
                ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&camera)), S_OK);
                break;
            }
            VariantClear(&name);
            moniker.Reset();
        }
        ASSERT_TRUE(camera) << "\"Pattern camera\" is listed";
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(camera->EnumPins(&pins), S_OK);
        ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
        // Taken from the same pin, so a format set through streamConfig can be checked in what pin
        // enumerates.
        ASSERT_EQ(pin.As(&streamConfig), S_OK);
    }

    ComPtr<IBaseFilter> camera;
    ComPtr<IPin> pin;
    ComPtr<IAMStreamConfig> streamConfig;
};

// Frees a media type with all it owns. The structure goes last because pbFormat and pUnk are read
// from it.
void FreeType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    CoTaskMemFree(type->pbFormat);
    if (type->pUnk)
        type->pUnk->Release();
    CoTaskMemFree(type);
}

// The bitmap header lies further into a VIDEOINFOHEADER2 than into a VIDEOINFOHEADER, so the
// format type picks the cast. Any other format type is read as VIDEOINFOHEADER. The result points
// into pbFormat and is valid only until FreeType.
const BITMAPINFOHEADER* Bitmap(const AM_MEDIA_TYPE* type)
{
    if (IsEqualGUID(type->formattype, FORMAT_VideoInfo2))
        return &reinterpret_cast<const VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader;
}

struct CapabilityCase
{
    GUID subtype;
    GUID formatType;
    // Height is signed like biHeight: the expected -240 is a top-down RGB picture 240 lines high.
    LONG width, height;
};

TEST_F(PatternCameraDevice, ListedInBothCaptureCategories)
{
    OpenFromCategory(CLSID_VideoInputDeviceCategory);
    // Emptied so that the second search has to find the camera itself; a leftover pointer would
    // satisfy its check that the camera is listed.
    camera.Reset();
    pin.Reset();
    streamConfig.Reset();
    OpenFromCategory(AM_KSCATEGORY_CAPTURE);
}

TEST_F(PatternCameraDevice, OffersItsCapabilityTable)
{
    OpenFromCategory(AM_KSCATEGORY_CAPTURE);
    // The order is part of the check: a row's position is the index given to GetStreamCaps.
    const CapabilityCase expected[] = {
        {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 640, 480},  {MEDIASUBTYPE_RGB32, FORMAT_VideoInfo, 640, 480},
        {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, 1280, 720},  {MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, 1920, 1080},
        {MEDIASUBTYPE_NV12, FORMAT_VideoInfo, 1920, 1080}, {MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 320, -240},
    };
    int count = 0, size = 0;
    ASSERT_EQ(streamConfig->GetNumberOfCapabilities(&count, &size), S_OK);
    // Must stop the test on a mismatch, because count bounds the loop that indexes the six
    // expected rows.
    ASSERT_EQ(count, 6);
    ASSERT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(streamConfig->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_TRUE(IsEqualGUID(type->subtype, expected[i].subtype));
        EXPECT_TRUE(IsEqualGUID(type->formattype, expected[i].formatType));
        EXPECT_TRUE(IsEqualGUID(caps.guid, expected[i].formatType));
        EXPECT_EQ(Bitmap(type)->biWidth, expected[i].width);
        EXPECT_EQ(Bitmap(type)->biHeight, expected[i].height);
        // In units of 100 ns, 10,000,000 / 25 = 400,000. The cast also serves the VIDEOINFOHEADER2
        // row, as both structures are laid out alike up to this field.
        EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat)->AvgTimePerFrame, 400000)
            << "25 frames per second";
        FreeType(type);
    }
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // The nearest invalid index on either side: -1, and count, one past the last.
    EXPECT_EQ(streamConfig->GetStreamCaps(-1, &type, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
    EXPECT_EQ(streamConfig->GetStreamCaps(count, &type, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
}

TEST_F(PatternCameraDevice, SetFormatSelectsTheOfferedType)
{
    OpenFromCategory(AM_KSCATEGORY_CAPTURE);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(streamConfig->GetFormat(&current), S_OK);
    EXPECT_EQ(Bitmap(current)->biWidth, 640) << "the first capability until one is chosen";
    FreeType(current);

    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Index 3 is the 1920 x 1080 VIDEOINFOHEADER2 row, which differs from the first capability in
    // both size and format type. The casts further down rely on that format type.
    ASSERT_EQ(streamConfig->GetStreamCaps(3, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_EQ(streamConfig->SetFormat(type), S_OK);
    ASSERT_EQ(streamConfig->GetFormat(&current), S_OK);
    EXPECT_TRUE(IsEqualGUID(current->formattype, FORMAT_VideoInfo2));
    EXPECT_EQ(Bitmap(current)->biWidth, 1920);
    FreeType(current);

    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(types->Next(1, &offered, nullptr), S_OK);
    EXPECT_EQ(Bitmap(offered)->biHeight, 1080) << "the pin offers the selected format";
    FreeType(offered);

    // A size outside the table, and a frame rate beyond 60 per second, are refused.
    Bitmap(type);
    reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader.biWidth = 1000;
    EXPECT_EQ(streamConfig->SetFormat(type), VFW_E_INVALIDMEDIATYPE);
    // The valid width is put back so that only the frame rate can cause the next refusal: 100,000
    // units are 10 ms a frame, or 100 per second.
    reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->bmiHeader.biWidth = 1920;
    reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat)->AvgTimePerFrame = 100000;
    EXPECT_EQ(streamConfig->SetFormat(type), VFW_E_INVALIDMEDIATYPE);
    EXPECT_EQ(streamConfig->SetFormat(nullptr), E_POINTER);
    FreeType(type);
}

TEST_F(PatternCameraDevice, PinIsACapturePin)
{
    OpenFromCategory(AM_KSCATEGORY_CAPTURE);
    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(pin.As(&properties), S_OK);
    GUID category = GUID_NULL;
    DWORD returned = 0;
    ASSERT_EQ(
        properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned),
        S_OK);
    EXPECT_TRUE(IsEqualGUID(category, PIN_CATEGORY_CAPTURE));
    EXPECT_EQ(returned, sizeof(GUID));
    DWORD support = 0;
    EXPECT_EQ(properties->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
    // Equality, not a bit test: the category can be read but not set.
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    // A known property set with another id must be refused for the id, not for the set.
    EXPECT_EQ(properties->Get(AMPROPSETID_Pin, 99, nullptr, 0, &category, sizeof category, &returned),
              E_PROP_ID_UNSUPPORTED);

    // The capture graph builder finds it by category.
    ComPtr<IGraphBuilder> graph;
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)),
              S_OK);
    ASSERT_EQ(builder->SetFiltergraph(graph.Get()), S_OK);
    ASSERT_EQ(graph->AddFilter(camera.Get(), L"Camera"), S_OK);
    ComPtr<IPin> found;
    // FALSE accepts the pin whether connected or not, and 0 asks for the first match.
    EXPECT_EQ(builder->FindPin(camera.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, FALSE, 0, &found),
              S_OK);
    EXPECT_EQ(found.Get(), pin.Get());
}

} // namespace
