// The filter's and the pin's COM surface: interfaces handed out, quality
// messages, the pin category property and the configuration interface.
#include "tests/camera/TestCamera.h"
#include "tests/camera/TestWriter.h"

#include "camera/ChannelTable.h"

#include <vector>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

class CameraInterfaces : public ComTest
{};

TEST_F(CameraInterfaces, FilterAndPinHandOutTheirInterfaces)
{
    TestCamera camera(UniqueBlockName(L"qi"));
    ComPtr<IUnknown> unknown;
    // Stream configuration belongs to the pin, which is asked for it further down; the filter
    // itself must refuse.
    EXPECT_EQ(camera.filter->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(unknown.GetAddressOf())),
              E_NOINTERFACE);
    ComPtr<IPersist> persist;
    ASSERT_EQ(camera.filter.As(&persist), S_OK);
    // Compares the pointers as handed out, without asking for IUnknown, so it holds only if
    // IPersist is served by the same base as IBaseFilter.
    EXPECT_EQ(static_cast<IUnknown*>(persist.Get()), static_cast<IUnknown*>(camera.filter.Get()));
    CLSID clsid{};
    persist->GetClassID(&clsid);
    EXPECT_EQ(clsid, tamsel::ThisChannel().filterClsid);

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(camera.filter.As(&pages), S_OK);
    CAUUID list{};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 1u);
    EXPECT_EQ(list.pElems[0], tamsel::kPropertyPageClsid);
    // GetPages allocates the array with the COM task allocator and leaves it to the caller to
    // free.
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);

    ComPtr<IEnumPins> pins;
    ASSERT_EQ(camera.filter->EnumPins(&pins), S_OK);
    ComPtr<IPin> pin;
    ASSERT_EQ(pins->Next(1, &pin, nullptr), S_OK);
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    EXPECT_STREQ(info.achName, L"Camera shared memory client");
    EXPECT_EQ(info.dir, PINDIR_OUTPUT);
    // QueryPinInfo adds a reference to the filter it reports; without this Release the filter
    // would outlive the test.
    if (info.pFilter)
        info.pFilter->Release();

    const IID handedOut[] = {IID_IPin, IID_IQualityControl, IID_IAMStreamConfig, IID_IKsPropertySet, IID_IUnknown};
    for (const IID& iid : handedOut) {
        // Releases the interface from the previous round first; plain GetAddressOf would overwrite
        // the pointer and leak its reference.
        EXPECT_EQ(pin->QueryInterface(iid, reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf())), S_OK);
    }
    EXPECT_EQ(pin->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf())),
              E_NOINTERFACE);
    // The enumerator is at its end after one pin, so the filter has no second one. Passing &pin
    // also releases the pin held until now.
    EXPECT_EQ(pins->Next(1, &pin, nullptr), S_FALSE);
}

TEST_F(CameraInterfaces, QualityMessagesAdaptTheFrameInterval)
{
    // The expected interval is the current one × 1000 / proportion, kept within 10 to 1000 ms. A
    // proportion of 500 gives 40 × 1000 / 500 = 80, and 10 gives 4000, cut to 1000. A proportion
    // of zero or less goes straight to 1000. Messages build on each other: 2666 turns 40 into 15,
    // then 2000 gives about 7, raised to 10.
    struct Case
    {
        const char* what;
        std::vector<long> proportions; // applied in order, from the default 40 ms
        REFERENCE_TIME late;           // with the last message
        int repeat;
        int64_t sampleTimeGain;
    };
    const Case cases[] = {
        {"half speed", {500}, 0, 80, 0},
        {"on time", {1000}, 0, 40, 0},
        {"no proportion", {0}, 0, 1000, 0},
        {"negative proportion", {-5}, 0, 1000, 0},
        {"upper limit", {10}, 0, 1000, 0},
        {"15 ms, then twice as fast: lower limit", {2666, 2000}, 0, 10, 0},
        {"late samples move the clock on", {1000}, 12345, 40, 12345},
        {"early samples do not move it back", {1000}, -500, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCamera camera(UniqueBlockName(L"q"));
        // Called by hand, as no graph runs here; the messages then start from the 40 ms checked on
        // the next line.
        camera.pin->OnThreadCreate();
        ASSERT_EQ(camera.pin->RepeatTime(), 40);
        // Only the gain is compared, so the starting value of the sample clock does not matter.
        const int64_t before = camera.pin->SampleTime();
        for (size_t i = 0; i < c.proportions.size(); ++i) {
            const bool last = i + 1 == c.proportions.size();
            // Lateness goes with the last message alone, so a case with several messages adds it
            // once.
            Quality q{Famine, c.proportions[i], last ? c.late : 0, 0};
            EXPECT_EQ(camera.pin->Notify(nullptr, q), S_OK);
        }
        EXPECT_EQ(camera.pin->RepeatTime(), c.repeat);
        // Lateness of 12345 moves the clock by the same amount, while -500 leaves it where it was.
        EXPECT_EQ(camera.pin->SampleTime() - before, c.sampleTimeGain);
    }
}

TEST_F(CameraInterfaces, PinCategoryPropertyIsCapture)
{
    TestCamera camera(UniqueBlockName(L"ks"));
    GUID data{};
    DWORD returned = 0;
    const GUID otherSet = IID_IUnknown;
    // A GUID takes 16 bytes, which makes 15 one too few. A null buffer is an error when a length
    // is given, but with length 0 it is a question for the size and succeeds.
    struct Case
    {
        const char* what;
        const GUID* set;
        DWORD id;
        DWORD length;
        void* data;
        HRESULT expected;
    };
    const Case cases[] = {
        {"pin category", &AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 16, &data, S_OK},
        {"other set", &otherSet, AMPROPERTY_PIN_CATEGORY, 16, &data, E_PROP_SET_UNSUPPORTED},
        {"other id", &AMPROPSETID_Pin, 1, 16, &data, E_PROP_ID_UNSUPPORTED},
        {"15-byte buffer", &AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 15, &data, E_INVALIDARG},
        {"no buffer", &AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 16, nullptr, E_POINTER},
        {"size query", &AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, 0, nullptr, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(camera.pin->Get(*c.set, c.id, nullptr, 0, c.data, c.length, &returned), c.expected);
    }
    // Checked after the loop, so the refused calls must not have damaged what the first case
    // stored.
    EXPECT_EQ(data, PIN_CATEGORY_CAPTURE);
    EXPECT_EQ(returned, 16u);
    // The caller may leave out the returned size when it passes a buffer.
    EXPECT_EQ(camera.pin->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &data, 16, nullptr), S_OK);

    // Preset to a value that is no valid answer, so a call that succeeds without writing it fails
    // the next check.
    DWORD support = 0xDEAD;
    EXPECT_EQ(camera.pin->QuerySupported(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &support), S_OK);
    EXPECT_EQ(support, static_cast<DWORD>(KSPROPERTY_SUPPORT_GET));
    EXPECT_EQ(camera.pin->QuerySupported(otherSet, AMPROPERTY_PIN_CATEGORY, &support), E_PROP_SET_UNSUPPORTED);
    EXPECT_EQ(camera.pin->QuerySupported(AMPROPSETID_Pin, 7, &support), E_PROP_ID_UNSUPPORTED);
    EXPECT_EQ(camera.pin->Set(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &data, 16), E_NOTIMPL);
}

TEST_F(CameraInterfaces, SharedMemConfigArguments)
{
    // Built without a name, so the camera shows the default of its channel.
    TestCamera camera;
    BSTR name = nullptr;
    ASSERT_EQ(camera.config->GetBlockName(&name), S_OK);
    EXPECT_STREQ(name, tamsel::ThisChannel().defaultBlockName);
    // The literal pins down the name that writers have to use; the line above would still pass if
    // the channel table changed.
    EXPECT_STREQ(name, L"Global\\SharedVideo7");
    SysFreeString(name);

    EXPECT_EQ(camera.config->GetBlockName(nullptr), E_INVALIDARG);
    EXPECT_EQ(camera.config->SetBlockName(nullptr), E_INVALIDARG);
    EXPECT_EQ(camera.config->SetBlockName(L""), E_INVALIDARG);
    EXPECT_EQ(camera.config->GetWidth(nullptr), E_POINTER);
    EXPECT_EQ(camera.config->GetHeight(nullptr), E_POINTER);

    int value = 0;
    EXPECT_EQ(camera.config->SetWidth(-3), S_OK); // no range check
    EXPECT_EQ(camera.config->GetWidth(&value), S_OK);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(camera.config->SetHeight(480), S_OK);
    EXPECT_EQ(camera.config->GetHeight(&value), S_OK);
    EXPECT_EQ(value, 480);
}

TEST_F(CameraInterfaces, SameBlockNameDoesNotReadTheHeaderAgain)
{
    const std::wstring name = UniqueBlockName(L"same");
    // The camera gets its name before the block exists, so the width can only come from the call
    // below.
    TestCamera camera(name);
    camera.config->SetWidth(640);
    TestWriter writer(name, 4096);
    writer.Publish(kYuy2, 1000, 800, 600, 16);
    // Setting the name it already has succeeds but changes nothing: the published 800 is not read
    // and the configured 640 stays.
    EXPECT_EQ(camera.config->SetBlockName(name.c_str()), S_OK);
    int width = 0;
    camera.config->GetWidth(&width);
    EXPECT_EQ(width, 640);
    const std::wstring other = name + L"x";
    // Going to another name and back makes the second call a real change, so the header is read
    // and its 800 replaces the 640.
    EXPECT_EQ(camera.config->SetBlockName(other.c_str()), S_OK);
    EXPECT_EQ(camera.config->SetBlockName(name.c_str()), S_OK);
    camera.config->GetWidth(&width);
    EXPECT_EQ(width, 800);
}

} // namespace
