// The Windows 11 virtual camera API, loaded at run time: MFCreateVirtualCamera
// of mfsensorgroup.dll and the part of IMFVirtualCamera this tool calls.
// mingw-w64 has no mfvirtualcamera.h; the declarations follow the documented
// interface (IMFAttributes, then its own methods in this order).
#pragma once

#include <windows.h>
#include <mfobjects.h>

namespace vcamctl {

enum VirtualCameraType
{
    kSoftwareCameraSource = 0
};
enum VirtualCameraLifetime
{
    kLifetimeSession = 0,
    kLifetimeSystem = 1
};
enum VirtualCameraAccess
{
    kAccessCurrentUser = 0,
    kAccessAllUsers = 1
};

struct IVirtualCamera : public IMFAttributes
{
    virtual HRESULT STDMETHODCALLTYPE AddDeviceSourceInfo(LPCWSTR deviceSourceInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddProperty(const void* key, ULONG type, const BYTE* data, ULONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddRegistryEntry(LPCWSTR name, LPCWSTR subkey, DWORD type, const BYTE* data,
                                                       ULONG size) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start(IMFAsyncCallback* callback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE Remove() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMediaSource(IUnknown** source) = 0;
    virtual HRESULT STDMETHODCALLTYPE SendCameraProperty(REFGUID set, ULONG id, ULONG flags, void* payload,
                                                         ULONG payloadSize, void* data, ULONG dataSize,
                                                         ULONG* written) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSyncEvent(REFGUID set, ULONG id, ULONG flags, HANDLE event,
                                                      IUnknown** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateSyncSemaphore(REFGUID set, ULONG id, ULONG flags, HANDLE semaphore,
                                                          LONG adjustment, IUnknown** object) = 0;
    virtual HRESULT STDMETHODCALLTYPE Shutdown() = 0;
};

using CreateVirtualCameraFn = HRESULT(WINAPI*)(VirtualCameraType type, VirtualCameraLifetime lifetime,
                                               VirtualCameraAccess access, LPCWSTR friendlyName, LPCWSTR sourceId,
                                               const GUID* categories, ULONG categoryCount, IVirtualCamera** camera);

// MFCreateVirtualCamera, or nullptr where the system has none (before
// Windows 11). The library stays loaded for the life of the process.
inline CreateVirtualCameraFn LoadCreateVirtualCamera()
{
    HMODULE library = LoadLibraryExW(L"mfsensorgroup.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library)
        return nullptr;
    return reinterpret_cast<CreateVirtualCameraFn>(
        reinterpret_cast<void*>(GetProcAddress(library, "MFCreateVirtualCamera")));
}

} // namespace vcamctl
