// The virtual camera filter: one capture pin, the block opened around Run
// and Stop, and ISharedMemConfig for the block name and default size.
#pragma once

#include "dshow/kit.h"
#include "shared/ISharedMemConfig.h"

namespace tamsel {

class CSharedClientStream;

class CSharedMem : public ISpecifyPropertyPages, public ISharedMemConfig, public CSource
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* result);

    CSharedMem(LPUNKNOWN outer, HRESULT* result);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // ISharedMemConfig
    STDMETHODIMP GetBlockName(BSTR* name) override;
    STDMETHODIMP SetBlockName(const wchar_t* name) override;
    STDMETHODIMP GetWidth(int* value) override;
    STDMETHODIMP SetWidth(int value) override;
    STDMETHODIMP GetHeight(int* value) override;
    STDMETHODIMP SetHeight(int value) override;

    CSharedClientStream* Pin() const { return m_pin; }

private:
    CSharedClientStream* m_pin = nullptr; // owned by the base class's pin list
};

} // namespace tamsel
