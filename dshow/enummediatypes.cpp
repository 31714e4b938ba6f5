/*
 * Walks a pin's media types by index, fetching them from the pin during the call instead of
 * keeping a list. The version taken at creation or Reset is compared in Next, Skip and Clone; once
 * the pin's version moves on, they fail until Reset adopts the new one. The enumerator holds a
 * reference on the pin for its whole life.
 */
#include "dshow/enummediatypes.h"
#include <new>
#include <vfwmsgs.h>
#include "dshow/pin.h"

HRESULT CEnumMediaTypes::Create(CBasePin* pin, IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumMediaTypes(pin);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin) : m_pPin(pin), m_version(pin->GetMediaTypeVersion())
{
    static_cast<IPin*>(m_pPin)->AddRef();
}

CEnumMediaTypes::~CEnumMediaTypes()
{
    static_cast<IPin*>(m_pPin)->Release();
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    if (!ppMediaTypes)
        return E_POINTER;
    // Without pcFetched a caller could not learn how many entries of a longer request were filled.
    if (cMediaTypes != 1 && !pcFetched)
        return E_INVALIDARG;
    if (pcFetched)
        *pcFetched = 0;
    if (m_version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_position, &type) != S_OK)
            break;
        // The caller owns this copy and frees it with DeleteMediaType.
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        if (!copy) {
            // Hand back nothing rather than a partial list the caller may not free.
            for (ULONG i = 0; i < fetched; ++i)
                DeleteMediaType(ppMediaTypes[i]);
            return E_OUTOFMEMORY;
        }
        ppMediaTypes[fetched++] = copy;
        ++m_position;
    }
    if (pcFetched)
        *pcFetched = fetched;
    // With two types left, a request for three fills two and answers S_FALSE.
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (m_version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    while (cMediaTypes > 0) {
        CMediaType type;
        if (m_pPin->GetMediaType(m_position, &type) != S_OK)
            return S_FALSE;
        ++m_position;
        --cMediaTypes;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    m_position = 0;
    m_version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    if (m_version != m_pPin->GetMediaTypeVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* clone = new (std::nothrow) CEnumMediaTypes(m_pPin);
    if (!clone)
        return E_OUTOFMEMORY;
    clone->m_position = m_position;
    // Overwrites the version read by the constructor, so a change since the check above leaves the
    // clone out of sync too.
    clone->m_version = m_version;
    *ppEnum = clone;
    return S_OK;
}
