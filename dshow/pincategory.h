// The pin property set (AMPROPSETID_Pin) as a source pin answers it through
// IKsPropertySet: one read-only property, the pin's category. Every pin of
// ours that names its category answers with these, so clients see one
// behaviour whichever filter they ask.
#pragma once

#include <windows.h>
#include <dshow.h>

// IKsPropertySet::Get for the pin category. E_PROP_SET_UNSUPPORTED for
// another set, E_PROP_ID_UNSUPPORTED for another property; no buffer and a
// length of 0 is a size query (the size goes to *returned, E_POINTER without
// it); otherwise E_POINTER without a buffer and E_INVALIDARG for one shorter
// than a GUID.
HRESULT KitGetPinCategory(REFGUID set, DWORD id, const GUID& category, void* data, DWORD dataLength, DWORD* returned);

// IKsPropertySet::QuerySupported for the pin category: S_OK with
// KSPROPERTY_SUPPORT_GET in *support (when given), or the Get's codes for
// another set or property.
HRESULT KitQueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support);
