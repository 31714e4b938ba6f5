// vcamctl: makes the Media Foundation sources of VeltMFCamera.dll Windows 11
// virtual cameras, one per channel, named "Velt Virtual camera N".
//
//   vcamctl register N [--session]   system-wide camera (needs administrator
//                                    rights), or one that lives as long as
//                                    this program with --session
//   vcamctl unregister N             removes the system-wide camera
//   vcamctl list                     lists the Velt cameras the system offers
//
// Exit codes: 0 done, 1 the system refused, 2 bad arguments, 3 needs Windows 11.
#include "tools/vcamctl/VirtualCameraApi.h"

#include "mfsource/MFChannels.h"
#include "shared/ComScope.h"

#include <mfapi.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <cstdio>
#include <cwchar>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

enum ExitCode
{
    kDone = 0,
    kRefused = 1,
    kBadArguments = 2,
    kNeedsWindows11 = 3
};

// Returns the exit code, so that a caller can report the problem and leave in one statement.
int Usage(const wchar_t* problem)
{
    std::fwprintf(stderr, L"vcamctl: %ls\n", problem);
    std::fwprintf(stderr, L"usage: vcamctl register N [--session] | unregister N | list   (N = 1 to 8)\n");
    return kBadArguments;
}

// 1 to 8 written as plain digits; 0 for anything else.
int ParseChannel(const wchar_t* text)
{
    // The length test turns away "10" and "1 ", which a number parser would accept. 0 can stand
    // for failure because channels start at 1.
    if (!text || std::wcslen(text) != 1 || *text < L'1' || *text > L'8')
        return 0;
    return *text - L'0';
}

// List finds the cameras by this text in front of the number, so the two must change together.
std::wstring FriendlyName(int channel)
{
    return L"Velt Virtual camera " + std::to_wstring(channel);
}

// The channel must be 1 to 8, as ParseChannel ensures: it indexes the table from 0. A GUID in
// braces takes 38 characters and a terminator, which fits in 40.
std::wstring SourceId(int channel)
{
    wchar_t clsid[40] = {};
    StringFromGUID2(veltmf::kMFChannels[channel - 1].clsid, clsid, 40);
    return clsid;
}

using sharedvideo::ComScope;

int Refused(const wchar_t* what, HRESULT hr)
{
    std::fwprintf(stderr, L"vcamctl: %ls failed (%08lX)\n", what, static_cast<unsigned long>(hr));
    return kRefused;
}

// Both commands first need a camera object from `create`, since Start and Remove are its methods.
// Unregister arrives with `session` false and so passes the same name, source id, lifetime and
// access as a register without --session.
int RegisterOrRemove(int channel, bool remove, bool session)
{
    const vcamctl::CreateVirtualCameraFn create = vcamctl::LoadCreateVirtualCamera();
    if (!create) {
        std::fwprintf(stderr, L"vcamctl: this needs Windows 11: the system has no MFCreateVirtualCamera, "
                              L"so it cannot make Media Foundation virtual cameras (DirectShow clients "
                              L"still see the Velt cameras)\n");
        return kNeedsWindows11;
    }
    // Declared before `camera`: locals are destroyed in reverse order, so the camera pointer is
    // released before this scope ends.
    ComScope com;
    const std::wstring name = FriendlyName(channel);
    const std::wstring sourceId = SourceId(channel);
    ComPtr<vcamctl::IVirtualCamera> camera;
    const auto lifetime = session ? vcamctl::kLifetimeSession : vcamctl::kLifetimeSystem;
    const auto access = session ? vcamctl::kAccessCurrentUser : vcamctl::kAccessAllUsers;
    HRESULT hr =
        create(vcamctl::kSoftwareCameraSource, lifetime, access, name.c_str(), sourceId.c_str(), nullptr, 0, &camera);
    if (FAILED(hr))
        return Refused(L"MFCreateVirtualCamera", hr);
    if (remove) {
        // Only Remove's result decides the outcome; Shutdown runs either way and its result is not
        // looked at.
        hr = camera->Remove();
        camera->Shutdown();
        if (FAILED(hr))
            return Refused(L"removing the camera", hr);
        std::wprintf(L"%ls removed\n", name.c_str());
        return kDone;
    }
    hr = camera->Start(nullptr);
    if (FAILED(hr)) {
        camera->Shutdown();
        return Refused(L"starting the camera", hr);
    }
    if (session) {
        std::wprintf(L"%ls is available until this program ends; press Enter to end it\n", name.c_str());
        // Flushed because the program now waits for a key: with output going to a pipe, the line
        // would otherwise stay in the buffer.
        std::fflush(stdout);
        std::getwchar();
        camera->Remove();
    } else {
        // No Remove on this path: the system lifetime is meant to outlast the process, and the
        // Shutdown below ends only this object's use.
        std::wprintf(L"%ls registered for all users\n", name.c_str());
    }
    camera->Shutdown();
    return kDone;
}

// Asks Media Foundation for all video capture sources and prints those whose name starts as
// FriendlyName writes it. After MFStartup succeeds, each way out calls MFShutdown once.
int List()
{
    ComScope com;
    if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET)))
        return Refused(L"MFStartup", E_FAIL);
    ComPtr<IMFAttributes> query;
    IMFActivate** devices = nullptr;
    UINT32 count = 0;
    HRESULT hr = MFCreateAttributes(&query, 1);
    // Each step runs only if the one before succeeded, so the single check below covers all three.
    if (SUCCEEDED(hr))
        hr = query->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
    if (SUCCEEDED(hr))
        hr = MFEnumDeviceSources(query.Get(), &devices, &count);
    if (FAILED(hr)) {
        MFShutdown();
        return Refused(L"listing the cameras", hr);
    }
    int found = 0;
    for (UINT32 i = 0; i < count; ++i) {
        wchar_t* name = nullptr;
        UINT32 length = 0;
        if (SUCCEEDED(devices[i]->GetAllocatedString(MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME, &name, &length))) {
            // 20 is the length of the prefix with its trailing space, so the channel number is not
            // compared.
            if (std::wcsncmp(name, L"Velt Virtual camera ", 20) == 0) {
                std::wprintf(L"%ls\n", name);
                ++found;
            }
            CoTaskMemFree(name);
        }
        // The caller owns a reference to each device as well as the array itself, so a device is
        // released whether or not its name matched.
        devices[i]->Release();
    }
    CoTaskMemFree(devices);
    MFShutdown();
    // Finding no camera is an answer, not a failure: the exit code is still 0.
    if (found == 0)
        std::wprintf(L"no Velt camera is listed by Media Foundation\n");
    return kDone;
}

} // namespace

// Checks the whole command line before anything touches COM or the camera API, so a bad argument
// changes nothing on the system.
int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return Usage(L"no command given");
    const std::wstring command = argv[1];
    if (command == L"list") {
        if (argc != 2)
            return Usage(L"list takes no arguments");
        return List();
    }
    if (command != L"register" && command != L"unregister")
        return Usage((L"unknown command \"" + command + L"\"").c_str());
    if (argc < 3)
        return Usage(L"the channel number is missing");
    const int channel = ParseChannel(argv[2]);
    if (channel == 0)
        return Usage((L"\"" + std::wstring(argv[2]) + L"\" is not a channel number from 1 to 8").c_str());
    bool session = false;
    for (int i = 3; i < argc; ++i) {
        // A second --session is refused through `!session`, and unregister accepts nothing after
        // the channel number.
        if (command == L"register" && std::wcscmp(argv[i], L"--session") == 0 && !session)
            session = true;
        else
            return Usage((L"unexpected argument \"" + std::wstring(argv[i]) + L"\"").c_str());
    }
    return RegisterOrRemove(channel, command == L"unregister", session);
}
