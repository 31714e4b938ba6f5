// The test module as COM loads it: class factory, unloading, aggregation and
// registration in this build's own prefix.
#include <string>
#include "tests/dshow/test_support.h"

namespace {

// The calling convention has to match the DLL's exports, or a 32-bit call would unbalance the
// stack.
typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);
typedef HRESULT(STDAPICALLTYPE* PlainFunction)();

// An outer object that aggregates one inner object and counts its own references.
class Outer : public IUnknown
{
public:
    // Answers IUnknown with itself, which makes it the identity of the whole aggregate, and hands
    // other interfaces to the inner object.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs)); }
    // No delete at zero: the tests keep this object on the stack.
    STDMETHODIMP_(ULONG) Release() override { return ULONG(InterlockedDecrement(&refs)); }

    volatile LONG refs = 1;
    // The inner object's own IUnknown, whose count is separate from refs. It is a raw pointer, so
    // the test that fills it must release it.
    IUnknown* inner = nullptr;
};

// GetProcAddress's answer as the function it names.
template <typename Function>
Function Export(HMODULE module, const char* name)
{
    // The step through void* avoids the warning some compilers give for a direct cast between
    // unrelated function types. A missing export comes back null, which callers have to check.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loads the module and calls its exports directly, so a test can check their exact return codes
// without COM's class lookup in between.
class KitModuleTest : public ComTest
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the module is loaded and freed
        // within its lifetime.
        ComTest::SetUp();
        module = LoadLibraryW(L"dshow_test_module.dll");
        ASSERT_NE(nullptr, module);
        getClassObject = Export<GetClassObjectFunction>(module, "DllGetClassObject");
        canUnloadNow = Export<PlainFunction>(module, "DllCanUnloadNow");
        registerServer = Export<PlainFunction>(module, "DllRegisterServer");
        unregisterServer = Export<PlainFunction>(module, "DllUnregisterServer");
        // A failed assertion here skips the test body, so the tests may call the four pointers
        // unchecked.
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when module may still be null. The test body's
        // ComPtrs are gone by now, which matters because their Release code lives in the module.
        if (module)
            FreeLibrary(module);
        ComTest::TearDown();
    }

    ComPtr<IClassFactory> Factory(REFCLSID clsid)
    {
        ComPtr<IClassFactory> factory;
        // An EXPECT, since ASSERT can't be used in a function that returns a value. On failure the
        // caller gets an empty pointer.
        EXPECT_HRESULT_SUCCEEDED(getClassObject(clsid, IID_PPV_ARGS(&factory)));
        return factory;
    }

    HMODULE module = nullptr;
    GetClassObjectFunction getClassObject = nullptr;
    PlainFunction canUnloadNow = nullptr;
    PlainFunction registerServer = nullptr;
    PlainFunction unregisterServer = nullptr;
};

std::wstring ClsidText(REFCLSID clsid)
{
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return text;
}

// The default or named string value of an HKCR key; empty when absent.
std::wstring ReadClassesValue(const std::wstring& key, LPCWSTR name)
{
    WCHAR value[MAX_PATH] = {};
    DWORD bytes = sizeof(value);
    // The size is in bytes, not characters. A null name reads the key's default value. A value of
    // another type, or one too long for the buffer, also comes back as empty.
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &bytes) != ERROR_SUCCESS)
        return L"";
    return value;
}

bool ClassesKeyExists(const std::wstring& key)
{
    HKEY handle = nullptr;
    // Any failure to open the key counts as absent, not just a missing key.
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

// Friendly names the system device enumerator lists in `category`.
std::vector<std::wstring> DeviceNames(REFCLSID category)
{
    std::vector<std::wstring> names;
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices))))
        return names;
    ComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE with no enumerator, so a SUCCEEDED test would go on to use
    // a null pointer.
    if (devices->CreateClassEnumerator(category, &monikers, 0) != S_OK)
        return names;
    ComPtr<IMoniker> moniker;
    // Releases the previous moniker before Next overwrites the pointer; otherwise each round would
    // leak one.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
            continue;
        VARIANT name;
        VariantInit(&name);
        // push_back copies the text, so VariantClear can free the BSTR afterwards.
        if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR)
            names.push_back(name.bstrVal);
        VariantClear(&name);
    }
    return names;
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& name)
{
    for (const auto& entry : names)
        if (entry == name)
            return true;
    return false;
}

TEST_F(KitModuleTest, LoadingRunsTheTemplatesInitialisation)
{
    // The export compares the class stored by the source template's routine with CLSID_TestSource,
    // so TRUE means the routine ran with the loading flag set.
    auto initialised = Export<BOOL(WINAPI*)()>(module, "TestModuleInitialised");
    ASSERT_NE(nullptr, initialised);
    EXPECT_TRUE(initialised());
}

TEST_F(KitModuleTest, UnknownClassIsNotAvailable)
{
    ComPtr<IClassFactory> factory;
    // IID_IPin serves here as a GUID that the template table doesn't list as a class.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_IPin, IID_PPV_ARGS(&factory)));
    EXPECT_EQ(nullptr, factory.Get());
    ComPtr<IBaseFilter> notAFactory;
    // With both class and interface unsuitable, the class error wins; a listed class with the same
    // interface gives E_NOINTERFACE below.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(IID_IPin, IID_PPV_ARGS(&notAFactory)));
    EXPECT_EQ(E_NOINTERFACE, getClassObject(CLSID_TestSource, IID_PPV_ARGS(&notAFactory)));
}

TEST_F(KitModuleTest, CanUnloadOnlyWhenNoObjectAndNoLockLives)
{
    // The steps below drop one holder at a time, so each S_FALSE shows that what remains is enough
    // to keep the module loaded.
    EXPECT_EQ(S_OK, canUnloadNow());
    ComPtr<IClassFactory> factory = Factory(CLSID_TestSource);
    ComPtr<IBaseFilter> filter;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)));
    ASSERT_HRESULT_SUCCEEDED(factory->LockServer(TRUE));
    // The lock outlives the factory that took it, because the module keeps the count; another
    // factory can undo it below.
    factory.Reset();
    EXPECT_EQ(S_FALSE, canUnloadNow()); // object and lock
    filter.Reset();
    EXPECT_EQ(S_FALSE, canUnloadNow()); // lock only
    factory = Factory(CLSID_TestSource);
    ASSERT_HRESULT_SUCCEEDED(factory->LockServer(FALSE));
    EXPECT_EQ(S_FALSE, canUnloadNow()); // the factory itself
    factory.Reset();
    EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(KitModuleTest, EveryTemplateCreatesItsObject)
{
    struct Case
    {
        const char* name;
        CLSID clsid;
        IID iid;
    } cases[] = {
        {"source", CLSID_TestSource, IID_IBaseFilter},
        {"renderer", CLSID_TestRenderer, IID_IBaseFilter},
        {"page", CLSID_TestPage, IID_IPropertyPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IClassFactory> factory = Factory(c.clsid);
        ASSERT_TRUE(factory);
        ComPtr<IUnknown> object;
        // The cast is sound for each interface in the table, since COM interfaces begin with
        // IUnknown's methods. The pointer is released at the end of each round, so nothing is left
        // alive for the check after the loop.
        EXPECT_HRESULT_SUCCEEDED(
            factory->CreateInstance(nullptr, c.iid, reinterpret_cast<void**>(object.GetAddressOf())));
        EXPECT_TRUE(object);
    }
    EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(KitModuleTest, AggregatedObjectDelegatesToItsOuterObject)
{
    ComPtr<IClassFactory> factory = Factory(CLSID_TestSource);
    Outer outer;
    ComPtr<IBaseFilter> refused;
    // An aggregated object must be created through IUnknown, the one interface on which the outer
    // object can control the inner one's lifetime. Another IID is refused.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(&outer, IID_PPV_ARGS(&refused)));
    ASSERT_HRESULT_SUCCEEDED(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
    // The inner object takes no reference on its outer object; that would be a cycle keeping both
    // alive.
    EXPECT_EQ(1, outer.refs);

    IBaseFilter* filter = nullptr;
    ASSERT_HRESULT_SUCCEEDED(outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
    EXPECT_EQ(2, outer.refs); // the interface counts on the outer object
    IUnknown* identity = nullptr;
    // The filter passes the query to its outer object, so a client sees one identity whichever
    // interface it starts from.
    ASSERT_HRESULT_SUCCEEDED(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();
    // Pins count on the outer object too.
    ComPtr<IEnumPins> pins;
    ASSERT_HRESULT_SUCCEEDED(filter->EnumPins(&pins));
    IPin* pin = nullptr;
    ASSERT_EQ(S_OK, pins->Next(1, &pin, nullptr));
    // The baseline includes whatever the enumerator and the pin already hold, so the check
    // measures just the one AddRef.
    LONG before = outer.refs;
    pin->AddRef();
    EXPECT_EQ(before + 1, outer.refs);
    pin->Release();
    // The first Release undoes the AddRef above, this one the reference that Next handed out.
    pin->Release();
    pins.Reset();
    filter->Release();
    EXPECT_EQ(1, outer.refs);

    EXPECT_EQ(S_FALSE, canUnloadNow());
    // This is the inner object's own count, so 0 means it is destroyed. It has to go while outer
    // still exists, and before the unload check.
    EXPECT_EQ(0u, outer.inner->Release());
    outer.inner = nullptr;
    factory.Reset();
    EXPECT_EQ(S_OK, canUnloadNow());
}

TEST_F(KitModuleTest, RegistrationWritesAndRemovesServerKeysAndDevice)
{
    WCHAR modulePath[MAX_PATH] = {};
    GetModuleFileNameW(module, modulePath, MAX_PATH);
    const std::wstring sourceKey = L"CLSID\\" + ClsidText(CLSID_TestSource);
    const std::wstring pageKey = L"CLSID\\" + ClsidText(CLSID_TestPage);
    // The category keeps its entries under Instance, one subkey for each filter's CLSID.
    const std::wstring legacyEntry =
        L"CLSID\\" + ClsidText(CLSID_LegacyAmFilterCategory) + L"\\Instance\\" + ClsidText(CLSID_TestSource);

    // Other folders' tests list capture devices in this prefix: the test
    // camera never outlives this test, whatever fails.
    struct Unregister
    {
        PlainFunction unregisterServer;
        // The destructor also runs when an ASSERT returns early, and before TearDown frees the
        // module. After a passing test it unregisters once more, which the last check shows to be
        // harmless.
        ~Unregister() { unregisterServer(); }
    } unregisterAtEnd{unregisterServer};

    ASSERT_EQ(S_OK, registerServer());
    EXPECT_EQ(L"Velt kit test source", ReadClassesValue(sourceKey, nullptr));
    EXPECT_EQ(L"Velt kit test page", ReadClassesValue(pageKey, nullptr));
    // Windows paths ignore case, so the comparison does too.
    EXPECT_EQ(0, lstrcmpiW(modulePath, ReadClassesValue(sourceKey + L"\\InprocServer32", nullptr).c_str()));
    EXPECT_EQ(L"Both", ReadClassesValue(sourceKey + L"\\InprocServer32", L"ThreadingModel"));
    EXPECT_TRUE(ClassesKeyExists(legacyEntry));
    // The camera comes from the module's separate category registration, the renderer from its
    // template's setup data.
    EXPECT_TRUE(Contains(DeviceNames(CLSID_VideoInputDeviceCategory), L"Velt kit test camera"));
    EXPECT_TRUE(Contains(DeviceNames(CLSID_LegacyAmFilterCategory), L"Velt kit test renderer"));

    // The registered class is what COM creates.
    ComPtr<IBaseFilter> created;
    EXPECT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_TestSource, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&created)));
    // Lets go of the object before its class is unregistered.
    created.Reset();

    ASSERT_EQ(S_OK, unregisterServer());
    EXPECT_FALSE(ClassesKeyExists(sourceKey));
    EXPECT_FALSE(ClassesKeyExists(pageKey));
    EXPECT_FALSE(ClassesKeyExists(legacyEntry));
    EXPECT_FALSE(Contains(DeviceNames(CLSID_VideoInputDeviceCategory), L"Velt kit test camera"));
    // Removing what is already gone is not an error.
    EXPECT_EQ(S_OK, unregisterServer());
}

// No COM anywhere in the process: the kit's routine initialises COM for its
// own work and writes the server keys; the module's device registration,
// which relies on the caller's COM, fails.
TEST(KitModuleWithoutComTest, ServerRegistrationInitialisesComItself)
{
    HMODULE module = LoadLibraryW(L"dshow_test_module.dll");
    ASSERT_NE(nullptr, module);
    auto registerServer = Export<PlainFunction>(module, "DllRegisterServer");
    auto unregisterServer = Export<PlainFunction>(module, "DllUnregisterServer");
    const std::wstring sourceKey = L"CLSID\\" + ClsidText(CLSID_TestSource);

    // The export runs two steps: the first writes the server keys and succeeds, the second
    // registers the camera and fails without COM. Its error is what the caller sees, though the
    // keys are already written.
    EXPECT_EQ(CO_E_NOTINITIALIZED, registerServer());
    EXPECT_EQ(L"Velt kit test source", ReadClassesValue(sourceKey, nullptr));
    // The failed registration left its keys behind, so they are removed here. The key check that
    // follows judges the outcome, not the return code.
    unregisterServer();
    EXPECT_FALSE(ClassesKeyExists(sourceKey));
    FreeLibrary(module);
}

} // namespace
