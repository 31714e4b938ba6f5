// Registration of the module: the server keys through the kit, then the
// filter as a video capture device, so that capture applications list it.
// The device part needs COM initialised by the caller, as registration tools do.
#include "dshow/kit.h"

#include "camera/ChannelTable.h"
#include "camera/ModuleSetup.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

STDAPI DllRegisterServer()
{
    const HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    return AMovieRegisterFilterInCategory(tamsel::FilterSetup(), CLSID_VideoInputDeviceCategory,
                                          tamsel::ThisChannel().friendlyName);
}

namespace tamsel {

namespace {

bool FileExists(const std::wstring& path)
{
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Every channel's module serves the one property page; its registration names
// the module registered last. When that module goes, another channel that is
// still registered takes the page over, so every other camera's page opens.
void HandPageToAnotherChannel()
{
    const std::wstring self = AMovieModulePath();
    if (self.empty() || lstrcmpiW(AMovieServerPath(kPropertyPageClsid).c_str(), self.c_str()) != 0)
        return;
    for (const ChannelInfo& channel : kChannels) {
        const std::wstring other = AMovieServerPath(channel.filterClsid);
        if (lstrcmpiW(other.c_str(), self.c_str()) != 0 && FileExists(other) &&
            SUCCEEDED(AMovieSetServerPath(kPropertyPageClsid, other.c_str())))
            return;
    }
}

} // namespace

void RepairPageRegistration()
{
    const std::wstring registered = AMovieServerPath(kPropertyPageClsid);
    if (registered.empty() || FileExists(registered))
        return;
    const std::wstring self = AMovieModulePath();
    if (!self.empty())
        AMovieSetServerPath(kPropertyPageClsid, self.c_str()); // best effort: the key may be read-only to us
}

} // namespace tamsel

// Unlike the kit's category removal, a missing device entry is reported:
// unregistering a camera that was never registered is worth knowing about.
STDAPI DllUnregisterServer()
{
    tamsel::HandPageToAnotherChannel();
    const HRESULT serverResult = AMovieDllRegisterServer2(FALSE);
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
    if (SUCCEEDED(hr))
        hr = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, nullptr, tamsel::ThisChannel().filterClsid);
    return FAILED(serverResult) ? serverResult : hr;
}
