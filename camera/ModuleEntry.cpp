// Module entry and registration: the server keys through the kit, then the
// filter as a video capture device, so that capture applications list it.
// The device part needs COM initialised by the caller, as registration tools do.
#include "dshow/kit.h"

#include "camera/ChannelTable.h"
#include "camera/ModuleSetup.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(instance, reason, reserved);
}

STDAPI DllRegisterServer()
{
    const HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    return AMovieRegisterFilterInCategory(tamsel::FilterSetup(), CLSID_VideoInputDeviceCategory,
                                          tamsel::ThisChannel().friendlyName);
}

// Unlike the kit's category removal, a missing device entry is reported:
// unregistering a camera that was never registered is worth knowing about.
STDAPI DllUnregisterServer()
{
    const HRESULT serverResult = AMovieDllRegisterServer2(FALSE);
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
    if (SUCCEEDED(hr))
        hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, tamsel::ThisChannel().filterClsid);
    return FAILED(serverResult) ? serverResult : hr;
}
