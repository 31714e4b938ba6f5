// The renderer as the feeder finds it: by friendly name among the DirectShow
// filters, one new object per binding, each answering ISharedMemConfig.
#include "tests/renderer/GraphTestSupport.h"

#include <uuids.h>

namespace {

using namespace graphtest;

// The tests look filters up by enumerating a device category and comparing each moniker's friendly
// name. A match is then bound twice to check that each binding makes its own object; the other
// test expects the same lookup to find nothing.
class RendererRegistration : public ComTest
{};

std::wstring FriendlyName(IMoniker* moniker)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
        return L"";
    VARIANT value;
    VariantInit(&value);
    std::wstring name;
    // The type is checked first because bstrVal is one member of a union. The text is copied into
    // `name` before VariantClear frees the BSTR.
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR)
        name = value.bstrVal;
    VariantClear(&value);
    return name;
}

std::vector<ComPtr<IMoniker>> MonikersNamed(REFCLSID category, const std::wstring& name)
{
    std::vector<ComPtr<IMoniker>> found;
    auto devices = Create<ICreateDevEnum>(CLSID_SystemDeviceEnum);
    ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and a null enumerator, which SUCCEEDED would let through, so
    // the result is compared with S_OK.
    if (!devices || devices->CreateClassEnumerator(category, &monikers, 0) != S_OK)
        return found;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        if (FriendlyName(moniker.Get()) == name)
            found.push_back(moniker);
        // The list holds its own reference, so a found moniker outlives this reset.
        moniker.Reset();
    }
    return found;
}

TEST_F(RendererRegistration, FeederFindsOneNewRendererPerBinding)
{
    const auto monikers = MonikersNamed(CLSID_LegacyAmFilterCategory, L"SharedMem server");
    ASSERT_EQ(monikers.size(), 1u);
    ComPtr<IBaseFilter> first, second;
    ASSERT_EQ(monikers[0]->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&first)), S_OK);
    ASSERT_EQ(monikers[0]->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&second)), S_OK);
    // Both references are still held, so differing addresses mean two live objects and not one
    // address used again.
    EXPECT_NE(first.Get(), second.Get()) << "each chain gets its own renderer";
    ComPtr<ISharedMemConfig> config;
    EXPECT_EQ(first.As(&config), S_OK);
    CLSID clsid{};
    EXPECT_EQ(first->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_SharedMemRenderer));
}

TEST_F(RendererRegistration, ThePatternCameraIsNoDirectShowFilterForIntelligentConnect)
{
    EXPECT_TRUE(MonikersNamed(CLSID_LegacyAmFilterCategory, L"Pattern camera").empty());
}

} // namespace
