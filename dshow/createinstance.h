// The one way a module makes its COM objects for the factory templates:
//     {name, &clsid, KitCreateInstance<CMyFilter>, nullptr, &setup}
// or, from a class's own static CreateInstance, return KitCreateInstance<CMyFilter>(outer, phr).
#pragma once

#include <new>

#include "dshow/unknown.h"

// Constructs T(outer, &hr) without throwing. An object whose constructor
// reported a failure is deleted here, never handed on; *phr (when given) is
// S_OK, the constructor's failure or E_OUTOFMEMORY. A class with a private
// constructor befriends it (the :: matters inside a namespace):
//     template <class T> friend CUnknown* WINAPI ::KitCreateInstance(LPUNKNOWN, HRESULT*);
template <class T>
CUnknown* WINAPI KitCreateInstance(LPUNKNOWN outer, HRESULT* phr)
{
    HRESULT hr = S_OK;
    T* object = new (std::nothrow) T(outer, &hr);
    if (!object) {
        hr = E_OUTOFMEMORY;
    } else if (FAILED(hr)) {
        delete object;
        object = nullptr;
    }
    if (phr)
        *phr = hr;
    return object;
}
