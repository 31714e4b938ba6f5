/*
 * Answers the pin-category property for a pin: both entry points check the set and id in one
 * helper, so Get and QuerySupported refuse with the same codes.
 */
#include "dshow/pincategory.h"

#include <cstring>

namespace {

HRESULT CheckPinCategoryProperty(REFGUID set, DWORD id)
{
    if (!IsEqualGUID(set, AMPROPSETID_Pin))
        return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    return S_OK;
}

} // namespace

HRESULT KitGetPinCategory(REFGUID set, DWORD id, const GUID& category, void* data, DWORD dataLength, DWORD* returned)
{
    const HRESULT hr = CheckPinCategoryProperty(set, id);
    if (FAILED(hr))
        return hr;
    // This test must come before the null check below, which would refuse a size query; a null
    // buffer with a length of 16 falls through to E_POINTER.
    if (!data && dataLength == 0) {
        if (!returned)
            return E_POINTER;
        *returned = sizeof(GUID);
        return S_OK;
    }
    if (!data)
        return E_POINTER;
    if (dataLength < sizeof(GUID))
        return E_INVALIDARG;
    std::memcpy(data, &category, sizeof(GUID));
    if (returned)
        *returned = sizeof(GUID);
    return S_OK;
}

HRESULT KitQueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support)
{
    const HRESULT hr = CheckPinCategoryProperty(set, id);
    if (FAILED(hr))
        return hr;
    if (support)
        *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}
