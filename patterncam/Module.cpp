// Factory template and registration of the pattern camera: a capture device in
// the kernel-streaming capture and video input device categories.
#include "dshow/kit.h"

#include <uuids.h>
#include <wrl/client.h>

#include "patterncam/PatternCamIds.h"
#include "patterncam/PatternCamera.h"
#include "shared/ComScope.h"

namespace {

const AMOVIESETUP_MEDIATYPE kOutputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL},
};

const AMOVIESETUP_PIN kPins[] = {
    {L"Capture", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kOutputTypes},
};

const AMOVIESETUP_FILTER kFilter = {
    &CLSID_PatternCamera, patterncam::kPatternCameraName, MERIT_DO_NOT_USE, 1, kPins,
};

const CLSID* const kCategories[] = {&AM_KSCATEGORY_CAPTURE, &CLSID_VideoInputDeviceCategory};

// COM for the registration calls, balanced on every path.
using sharedvideo::ComScope;

} // namespace

// No setup record here: the camera belongs in the device categories only,
// not among the filters that intelligent connect considers.
CFactoryTemplate g_Templates[] = {
    {patterncam::kPatternCameraName, &CLSID_PatternCamera, patterncam::CPatternCamera::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    ComScope com;
    for (const CLSID* category : kCategories) {
        hr = AMovieRegisterFilterInCategory(kFilter, *category);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    HRESULT result = S_OK;
    {
        ComScope com;
        for (const CLSID* category : kCategories) {
            const HRESULT hr = AMovieUnregisterFilterInCategory(CLSID_PatternCamera, *category);
            if (FAILED(hr))
                result = hr;
        }
    }
    const HRESULT hr = AMovieDllRegisterServer2(FALSE);
    return FAILED(hr) ? hr : result;
}
