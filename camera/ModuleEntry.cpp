// Module entry and registration: the server keys through the kit, then the
// filter as a video capture device, so that capture applications list it.
#include "dshow/kit.h"

#include "camera/ChannelTable.h"
#include "camera/ModuleSetup.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(instance, reason, reserved);
}

namespace {

// COM must already be initialised by the caller, as registration tools do.
HRESULT CreateFilterMapper(ComPtr<IFilterMapper2> &mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                            reinterpret_cast<void **>(mapper.ReleaseAndGetAddressOf()));
}

} // namespace

STDAPI DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    ComPtr<IFilterMapper2> mapper;
    hr = CreateFilterMapper(mapper);
    if (FAILED(hr))
        return hr;
    const REGFILTER2 device = RegFilter2FromSetup(tamsel::FilterSetup());
    return mapper->RegisterFilter(tamsel::ThisChannel().filterClsid, tamsel::ThisChannel().friendlyName, nullptr,
                                  &CLSID_VideoInputDeviceCategory, nullptr, &device);
}

STDAPI DllUnregisterServer()
{
    const HRESULT serverResult = AMovieDllRegisterServer2(FALSE);
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateFilterMapper(mapper);
    if (SUCCEEDED(hr))
        hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, tamsel::ThisChannel().filterClsid);
    return FAILED(serverResult) ? serverResult : hr;
}
