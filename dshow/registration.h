// Server registration of a module's templates, and registration of a filter
// in further categories through the filter mapper.
#pragma once

#include <windows.h>
#include <string>
#include "dshow/setup.h"

// Registers (TRUE) or removes (FALSE) every template of g_Templates: the
// CLSID key with InprocServer32 ("Both"), and templates with a setup record
// in the DirectShow filters category. Initialises COM for its own use.
// Removal leaves a CLSID key alone when it names another module's file: a
// class that several modules serve belongs to whichever registered it last.
STDAPI AMovieDllRegisterServer2(BOOL bRegister);

// Registers the setup record's filter in `category` with IFilterMapper2
// (friendly name = the record's name unless given). COM must be initialised.
HRESULT AMovieRegisterFilterInCategory(const AMOVIESETUP_FILTER& filter, REFCLSID category,
                                       LPCWSTR friendlyName = nullptr, LPCWSTR instanceName = nullptr);

// Removes a filter from `category`; a missing entry is not an error.
HRESULT AMovieUnregisterFilterInCategory(REFCLSID filterClsid, REFCLSID category, LPCWSTR instanceName = nullptr);

// The InprocServer32 path registered for `clsid`; empty when there is none.
std::wstring AMovieServerPath(REFCLSID clsid);

// Points the registered InprocServer32 of `clsid` at `modulePath`.
HRESULT AMovieSetServerPath(REFCLSID clsid, LPCWSTR modulePath);

// This module's file (g_hInst); empty when it cannot be read.
std::wstring AMovieModulePath();
