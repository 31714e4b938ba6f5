// pattern_alias: lists the pattern camera a second time among the capture
// devices, as "Pattern camera 2", so that two feeder channels can each run
// their own camera (the feeder never runs one camera in two channels).
//
//   pattern_alias register | unregister
#include "shared/ComScope.h"
#include "shared/VeltIds.h"

#include <dshow.h>
#include <wrl/client.h>

#include <cstdio>
#include <string>

using Microsoft::WRL::ComPtr;

namespace {

// The name clients show for the second entry, which creates the same CLSID_PatternCamera.
constexpr wchar_t kAliasName[] = L"Pattern camera 2";
// Key of the entry within each category. Without one the mapper falls back to the CLSID, the key a
// plain registration of the camera would use. Unregister must pass the same key to find the entry.
constexpr wchar_t kAliasInstance[] = L"alias2";

HRESULT Register(IFilterMapper2* mapper)
{
    // The null subtype leaves the subtype open, so the entry stands for video of any kind.
    REGPINTYPES type = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
    REGFILTERPINS2 pin{};
    pin.dwFlags = 0;
    pin.cInstances = 1;
    pin.nMediaTypes = 1;
    pin.lpMediaType = &type;
    pin.clsPinCategory = &PIN_CATEGORY_CAPTURE;
    REGFILTER2 filter{};
    // Version 2 makes the mapper read cPins2 and rgPins2.
    filter.dwVersion = 2;
    // Keeps automatic graph building from picking the camera; clients reach it by enumerating a
    // category.
    filter.dwMerit = MERIT_DO_NOT_USE;
    filter.cPins2 = 1;
    filter.rgPins2 = &pin;
    HRESULT hr = S_OK;
    for (const CLSID* category : {&AM_KSCATEGORY_CAPTURE, &CLSID_VideoInputDeviceCategory}) {
        if (FAILED(hr = mapper->RegisterFilter(CLSID_PatternCamera, kAliasName, nullptr, category, kAliasInstance,
                                               &filter)))
            return hr;
    }
    return hr;
}

// Results are ignored, so an entry missing from one category does not stop removal from the other,
// and unregistering twice succeeds.
HRESULT Unregister(IFilterMapper2* mapper)
{
    for (const CLSID* category : {&AM_KSCATEGORY_CAPTURE, &CLSID_VideoInputDeviceCategory})
        mapper->UnregisterFilter(category, kAliasInstance, CLSID_PatternCamera);
    return S_OK;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring action = argc > 1 ? argv[1] : L"";
    if (action != L"register" && action != L"unregister") {
        std::fprintf(stderr, "usage: pattern_alias register|unregister\n");
        return 2;
    }
    const sharedvideo::ComScope com;
    if (FAILED(com.Result()))
        return 1;
    HRESULT hr;
    {
        ComPtr<IFilterMapper2> mapper;
        hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
        // A failed creation skips both actions and leaves its own error in hr for the message
        // below.
        if (SUCCEEDED(hr))
            hr = action == L"register" ? Register(mapper.Get()) : Unregister(mapper.Get());
    }
    if (FAILED(hr))
        std::fprintf(stderr, "pattern_alias: %ls failed (error %08lX)\n", action.c_str(),
                     static_cast<unsigned long>(hr));
    return FAILED(hr) ? 1 : 0;
}
