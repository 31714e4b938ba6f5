// Registration of the eight x64 modules in the test prefix, and the class
// objects the modules serve.
#include "tests/camera/CaptureGraph.h"

#include "camera/ChannelTable.h"
#include "shared/ISharedMemConfig.h"
#include "tests/support/ComTest.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <map>
#include <string>
#include <thread>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

// Checks what the camera modules write to the registry and which classes they serve. Registration
// runs through regsvr32 in a separate process, and its effect is read back through the device
// enumerator, the registry or CoCreateInstance. Each channel's module has its own folder, and
// ChannelOf maps a registered path back to its channel number. The registry is shared by these
// tests, so a test that removes or redirects a module's registration has to register it again
// before it ends.
std::wstring ModulePath(int channel)
{
    return ProgramFolder() + TAMSEL_MODULES_RELATIVE L"\\ch" + std::to_wstring(channel) + L"\\Tamsel.dll";
}

struct Device
{
    std::wstring clsid;
    // Stays 0 when the device has no usable filter data.
    DWORD merit = 0;
};

// Friendly name → device, for the video input device category.
std::map<std::wstring, Device> VideoInputDevices()
{
    std::map<std::wstring, Device> devices;
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&enumerator))))
        return devices;
    ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and a null enumerator, so only S_OK may go on; a FAILED test
    // would let the null through.
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return devices;
    ComPtr<IMoniker> moniker;
    // Releases the previous moniker before its pointer is overwritten.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
            continue;
        VARIANT name, clsid, data;
        // All three are initialised up front, because VariantClear below runs on each of them even
        // if its Read was skipped or failed.
        VariantInit(&name);
        VariantInit(&clsid);
        VariantInit(&data);
        Device device;
        if (SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
            if (SUCCEEDED(bag->Read(L"CLSID", &clsid, nullptr)) && clsid.vt == VT_BSTR)
                device.clsid = clsid.bstrVal;
            // The mapper's filter data starts with (version, merit).
            if (SUCCEEDED(bag->Read(L"FilterData", &data, nullptr)) && data.vt == (VT_ARRAY | VT_UI1)) {
                void* bytes = nullptr;
                if (SUCCEEDED(SafeArrayAccessData(data.parray, &bytes))) {
                    // Two DWORDs must be there before the second one, the merit, is read.
                    if (data.parray->rgsabound[0].cElements >= 8)
                        device.merit = static_cast<const DWORD*>(bytes)[1];
                    // The array has to be unlocked before VariantClear can free it.
                    SafeArrayUnaccessData(data.parray);
                }
            }
            // Devices are keyed by name, so of two with the same name the later one remains.
            devices[name.bstrVal] = device;
        }
        VariantClear(&name);
        VariantClear(&clsid);
        VariantClear(&data);
    }
    return devices;
}

// Returns the filter of the first device with exactly this name, or null if the name is not found
// or the device cannot be bound.
ComPtr<IBaseFilter> BindDevice(const wchar_t* friendlyName)
{
    ComPtr<ICreateDevEnum> enumerator;
    ComPtr<IEnumMoniker> monikers;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&enumerator))) ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return nullptr;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) &&
            SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
            wcscmp(name.bstrVal, friendlyName) == 0) {
            // The early return would bypass the clearing at the end of the loop.
            VariantClear(&name);
            ComPtr<IBaseFilter> filter;
            moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter));
            return filter;
        }
        VariantClear(&name);
    }
    return nullptr;
}

std::wstring ClsidText(const CLSID& clsid)
{
    // A GUID in braces has 38 characters; with the terminator it needs 39.
    wchar_t text[40];
    StringFromGUID2(clsid, text, 40);
    return text;
}

// Returns regsvr32's exit code, where 0 means success, or the Windows error if the process did not
// start. After a timeout the code read is STILL_ACTIVE, 259, which the callers' comparison with 0
// also treats as a failure.
DWORD RunRegsvr32(const std::wstring& arguments)
{
    std::wstring command = L"regsvr32.exe " + arguments;
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError();
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

class CameraRegistration : public ComTest
{};

// The removal of channel 8 must take away its device and leave its neighbour. Registering it again
// both tests the way back and restores the state for other tests.
TEST_F(CameraRegistration, EightCamerasAreVideoInputDevicesAndOneCanBeRemoved)
{
    auto devices = VideoInputDevices();
    for (const tamsel::ChannelInfo& channel : tamsel::kChannels) {
        SCOPED_TRACE(channel.channel);
        auto found = devices.find(channel.friendlyName);
        ASSERT_NE(found, devices.end());
        EXPECT_EQ(found->second.clsid, ClsidText(channel.filterClsid));
        EXPECT_EQ(found->second.merit, static_cast<DWORD>(MERIT_DO_NOT_USE));
    }
    // What a capture application does with the device it picked.
    ComPtr<IBaseFilter> camera = BindDevice(L"Velt Virtual camera 7");
    ASSERT_NE(camera, nullptr);
    CLSID clsid{};
    camera->GetClassID(&clsid);
    // Channels count from 1 and the table from 0, so camera 7 is entry 6.
    EXPECT_EQ(clsid, tamsel::kChannels[6].filterClsid);

    // /u unregisters, and /s suppresses the result box that would otherwise wait for a click.
    ASSERT_EQ(RunRegsvr32(L"/s /u \"" + ModulePath(8) + L"\""), 0u);
    devices = VideoInputDevices();
    EXPECT_EQ(devices.count(L"Velt Virtual camera 8"), 0u);
    EXPECT_EQ(devices.count(L"Velt Virtual camera 7"), 1u);

    ASSERT_EQ(RunRegsvr32(L"/s \"" + ModulePath(8) + L"\""), 0u);
    EXPECT_EQ(VideoInputDevices().count(L"Velt Virtual camera 8"), 1u);
}

TEST_F(CameraRegistration, ClassObjectsForTheFilterAndThePageOnly)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateFromModule(ModulePath(1), tamsel::kChannels[0].filterClsid, IID_PPV_ARGS(&filter)), S_OK);
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo adds a reference to the graph it returns, which the caller must release.
    if (info.pGraph)
        info.pGraph->Release();
    CLSID clsid{};
    filter->GetClassID(&clsid);
    EXPECT_EQ(clsid, tamsel::kChannels[0].filterClsid);

    ComPtr<IPropertyPage> page;
    EXPECT_EQ(CreateFromModule(ModulePath(1), tamsel::kPropertyPageClsid, IID_PPV_ARGS(&page)), S_OK);

    // Each build reads its own channel's block by default; channel 1 meets the
    // feeder's channel 1, whose block carries no number.
    const wchar_t* const defaultNames[] = {L"Global\\SharedVideo", L"Global\\SharedVideo8"};
    const int channels[] = {1, 8};
    for (int i = 0; i < 2; ++i) {
        ComPtr<ISharedMemConfig> config;
        ASSERT_EQ(CreateFromModule(ModulePath(channels[i]), tamsel::kChannels[channels[i] - 1].filterClsid,
                                   IID_PPV_ARGS(&config)),
                  S_OK);
        // The string is allocated by the camera and freed here.
        BSTR name = nullptr;
        ASSERT_EQ(config->GetBlockName(&name), S_OK);
        EXPECT_STREQ(name, defaultNames[i]);
        SysFreeString(name);
    }

    ComPtr<IUnknown> other;
    // Channel 1's module is asked for channel 2's filter: a module serves no other channel's
    // class.
    EXPECT_EQ(CreateFromModule(ModulePath(1), tamsel::kChannels[1].filterClsid, IID_PPV_ARGS(&other)),
              CLASS_E_CLASSNOTAVAILABLE);
}

// Path of the module registered as the page's server, or an empty string if there is none.
std::wstring PageServer()
{
    const std::wstring key = L"CLSID\\" + ClsidText(tamsel::kPropertyPageClsid) + L"\\InprocServer32";
    wchar_t path[MAX_PATH + 1] = {};
    // Counted in bytes, with one character held back so that the text stays terminated.
    DWORD size = sizeof path - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return std::wstring();
    return path;
}

// Makes differently written paths comparable. If the call fails or the result does not fit, the
// path is returned as given.
std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full) : path;
}

// Compares names without regard to case and does not open anything, so it also works for a file
// that no longer exists.
bool SameFile(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(FullPath(a).c_str(), FullPath(b).c_str()) == 0;
}

// Returns 0 for a path that is none of the eight modules, such as an empty one or a copy in
// another folder.
int ChannelOf(const std::wstring& modulePath)
{
    for (int channel = 1; channel <= 8; ++channel)
        if (SameFile(ModulePath(channel), modulePath))
            return channel;
    return 0;
}

// What a client does to show a camera's settings: the page comes from
// whichever module its registration names.
HRESULT OpenPage()
{
    ComPtr<IPropertyPage> page;
    return CoCreateInstance(tamsel::kPropertyPageClsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&page));
}

// Every module registers the one page; removing one camera leaves the page
// of every other camera working, whichever module the page named.
TEST_F(CameraRegistration, ThePageOutlivesAnyOneChannel)
{
    ASSERT_EQ(OpenPage(), S_OK);
    // Which module serves the page depends on what was registered last, so the owner is read
    // rather than assumed.
    const int owner = ChannelOf(PageServer());
    ASSERT_NE(owner, 0) << PageServer().c_str();
    struct Case
    {
        const char* what;
        int channel;
    };
    const Case cases[] = {
        {"another channel removed", owner == 1 ? 2 : 1},
        {"the page's own channel removed", owner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring before = PageServer();
        ASSERT_EQ(RunRegsvr32(L"/s /u \"" + ModulePath(c.channel) + L"\""), 0u);
        const int serving = ChannelOf(PageServer());
        // One of the eight modules must still serve the page, and the next check says it may not
        // be the one just removed.
        EXPECT_NE(serving, 0) << PageServer().c_str();
        EXPECT_NE(serving, c.channel);
        if (c.channel != owner) {
            EXPECT_EQ(PageServer(), before) << "the page stays with the module that registered it";
        }
        EXPECT_EQ(OpenPage(), S_OK);
        // Back as the fixture made it; the page now names this module.
        ASSERT_EQ(RunRegsvr32(L"/s \"" + ModulePath(c.channel) + L"\""), 0u);
        // Registering a module makes it the page's server, whoever held the page before.
        EXPECT_EQ(ChannelOf(PageServer()), c.channel);
    }
}

// A channel's module deleted without unregistering: the next camera asked for
// its pages takes the page over.
TEST_F(CameraRegistration, ThePageOutlivesADeletedChannel)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps runs at the same time from using the same file.
    const std::wstring copy =
        std::wstring(temp) + L"VeltDeletedChannel" + std::to_wstring(GetCurrentProcessId()) + L".dll";
    ASSERT_TRUE(CopyFileW(ModulePath(3).c_str(), copy.c_str(), FALSE));
    // Registers the copy under channel 3's classes, so the page now names a file outside the
    // modules' folders that can be deleted.
    ASSERT_EQ(RunRegsvr32(L"/s \"" + copy + L"\""), 0u);
    ASSERT_TRUE(SameFile(PageServer(), copy)) << PageServer().c_str();
    ASSERT_TRUE(DeleteFileW(copy.c_str()));

    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(CreateFromModule(ModulePath(1), tamsel::kChannels[0].filterClsid, IID_PPV_ARGS(&pages)), S_OK);
    CAUUID ids{};
    // The call matters for its side effect: channel 1's camera finds the page's server gone and
    // registers its own module for it.
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(ChannelOf(PageServer()), 1) << PageServer().c_str();
    EXPECT_EQ(OpenPage(), S_OK);

    // Channel 3 back as the fixture made it.
    EXPECT_EQ(RunRegsvr32(L"/s \"" + ModulePath(3) + L"\""), 0u);
}

// No thread of this process has COM (a multithreaded apartment anywhere in
// the process would be joined implicitly).
TEST(CameraRegistrationWithoutCom, ServerKeysAreWrittenAndTheComErrorReturned)
{
    const std::wstring path = ModulePath(3);
    HRESULT result = S_OK;
    // A fresh thread that never initialises COM makes the call. It is joined before the result is
    // read, since the lambda writes to the local variable by reference.
    std::thread([&] {
        HMODULE module = LoadLibraryW(path.c_str());
        if (!module) {
            // A module that does not load and a missing export each give a code of their own, so
            // neither can pass for the expected COM error.
            result = E_UNEXPECTED;
            return;
        }
        auto reg =
            reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
        result = reg ? reg() : E_NOINTERFACE;
    }).join();
    EXPECT_EQ(result, CO_E_NOTINITIALIZED);

    const std::wstring key = L"CLSID\\" + ClsidText(tamsel::kChannels[2].filterClsid) + L"\\InprocServer32";
    wchar_t model[32] = {};
    // In bytes, not characters: 64 for this buffer.
    DWORD size = sizeof model;
    EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"ThreadingModel", RRF_RT_REG_SZ, nullptr, model, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(model, L"Both");

    // Leave channel 3 registered as the fixture made it.
    EXPECT_EQ(RunRegsvr32(L"/s \"" + path + L"\""), 0u);
}

} // namespace
