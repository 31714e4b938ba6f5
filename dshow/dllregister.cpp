// Registration of a filter module that needs nothing beyond its templates'
// server keys and filter records: velt_filter_module(... DEFAULT_REGISTRATION)
// links it in. Modules with more to register define both functions themselves.
#include "dshow/registration.h"

STDAPI DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}
