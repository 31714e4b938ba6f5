// A COM module built on the kit: the test filters and page, registered like
// a real filter module, with the source also listed as a video capture device.
#include "tests/dshow/test_filters.h"

namespace {
// Which template the DLL entry routine initialised on load.
GUID g_initialisedClass = GUID_NULL;

void CALLBACK InitialiseSource(BOOL loading, const CLSID* clsid)
{
    if (loading)
        g_initialisedClass = *clsid;
}
} // namespace

// Lets a test see that loading the module ran the initialisation routine.
extern "C" BOOL WINAPI TestModuleInitialised()
{
    return IsEqualGUID(g_initialisedClass, CLSID_TestSource);
}

CFactoryTemplate g_Templates[] = {
    {L"Velt kit test source", &CLSID_TestSource, TestSource::CreateInstance, InitialiseSource, &sudTestSource},
    {L"Velt kit test renderer", &CLSID_TestRenderer, TestRenderer::CreateInstance, nullptr, &sudTestRenderer},
    {L"Velt kit test page", &CLSID_TestPage, TestPage::CreateInstance, nullptr, nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    return AMovieRegisterFilterInCategory(sudTestSource, CLSID_VideoInputDeviceCategory, L"Velt kit test camera");
}

STDAPI DllUnregisterServer()
{
    HRESULT hr = AMovieDllRegisterServer2(FALSE);
    HRESULT device = AMovieUnregisterFilterInCategory(CLSID_TestSource, CLSID_VideoInputDeviceCategory);
    return FAILED(hr) ? hr : device;
}
