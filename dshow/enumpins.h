// IEnumPins over a snapshot of a filter's pins (internal to the kit).
#pragma once

#include <vector>
#include <dshow.h>

#include "dshow/singleinterface.h"

class CBaseFilter;

class CEnumPins final : public CSingleInterfaceUnknown<IEnumPins, IID_IEnumPins>
{
public:
    // Fills ppEnum with a new enumerator, or answers E_OUTOFMEMORY.
    static HRESULT Create(CBaseFilter* filter, IEnumPins** ppEnum);

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    explicit CEnumPins(CBaseFilter* filter);
    ~CEnumPins() override;
    void TakeSnapshot();
    void ReleaseSnapshot();

    CBaseFilter* m_pFilter; // counted through its IBaseFilter
    std::vector<IPin*> m_pins;
    size_t m_position = 0;
    LONG m_version = 0;
};
