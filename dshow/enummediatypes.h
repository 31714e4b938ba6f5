// IEnumMediaTypes that asks the pin's GetMediaType for positions 0, 1, ...
// until it answers anything but S_OK (internal to the kit).
#pragma once

#include <dshow.h>

#include "dshow/singleinterface.h"

class CBasePin;

class CEnumMediaTypes final : public CSingleInterfaceUnknown<IEnumMediaTypes, IID_IEnumMediaTypes>
{
public:
    static HRESULT Create(CBasePin* pin, IEnumMediaTypes** ppEnum);

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    explicit CEnumMediaTypes(CBasePin* pin);
    ~CEnumMediaTypes() override;

    CBasePin* m_pPin; // counted through its IPin
    int m_position = 0;
    LONG m_version;
};
