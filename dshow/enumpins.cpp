/*
 * Hands out a filter's pins from a list of counted pointers taken at creation or Reset, so the
 * listed pins stay alive while the enumerator holds them. Next, Skip and Clone first compare the
 * stored version with the filter's and fail on a difference; Reset rebuilds the list and starts
 * over.
 */
#include "dshow/enumpins.h"
#include <new>
#include <vfwmsgs.h>
#include "dshow/filter.h"
#include "dshow/pin.h"

HRESULT CEnumPins::Create(CBaseFilter* filter, IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = new (std::nothrow) CEnumPins(filter);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

CEnumPins::CEnumPins(CBaseFilter* filter) : m_pFilter(filter)
{
    static_cast<IBaseFilter*>(m_pFilter)->AddRef();
    TakeSnapshot();
}

CEnumPins::~CEnumPins()
{
    ReleaseSnapshot();
    static_cast<IBaseFilter*>(m_pFilter)->Release();
}

void CEnumPins::TakeSnapshot()
{
    // Read before the pins, so that a change during the loop shows up later as a version mismatch.
    m_version = m_pFilter->GetPinVersion();
    int count = m_pFilter->GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = m_pFilter->GetPin(i);
        // A missing pin is left out, so the list can be shorter than count.
        if (!pin)
            continue;
        IPin* ipin = static_cast<IPin*>(pin);
        ipin->AddRef();
        m_pins.push_back(ipin);
    }
}

void CEnumPins::ReleaseSnapshot()
{
    for (IPin* pin : m_pins)
        pin->Release();
    m_pins.clear();
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (!ppPins)
        return E_POINTER;
    if (cPins != 1 && !pcFetched)
        return E_INVALIDARG;
    if (pcFetched)
        *pcFetched = 0;
    if (m_version != m_pFilter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cPins && m_position < m_pins.size()) {
        ppPins[fetched] = m_pins[m_position++];
        ppPins[fetched]->AddRef();
        ++fetched;
    }
    if (pcFetched)
        *pcFetched = fetched;
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (m_version != m_pFilter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // Compares with the pins left, which avoids an overflow from adding a huge cPins first. With 3
    // pins and position 1, skipping 2 reaches the end with S_OK, while skipping 5 stops there with
    // S_FALSE.
    if (cPins > m_pins.size() - m_position) {
        m_position = m_pins.size();
        return S_FALSE;
    }
    m_position += cPins;
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    ReleaseSnapshot();
    TakeSnapshot();
    m_position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    if (m_version != m_pFilter->GetPinVersion())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* clone = new (std::nothrow) CEnumPins(m_pFilter);
    if (!clone)
        return E_OUTOFMEMORY;
    // The constructor took a snapshot of its own, so just the position is carried over.
    clone->m_position = m_position;
    *ppEnum = clone;
    return S_OK;
}
