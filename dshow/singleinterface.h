// IUnknown of the kit's small helper objects (the class factory and the
// enumerators): exactly one interface, never aggregated, freed at the last
// Release (internal to the kit).
#pragma once

#include <windows.h>
#include <unknwn.h>

template <class Interface, const IID& InterfaceId>
class CSingleInterfaceUnknown : public Interface
{
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, InterfaceId)) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }

    STDMETHODIMP_(ULONG) Release() override
    {
        const LONG ref = InterlockedDecrement(&m_cRef);
        if (ref == 0)
            delete this;
        return ULONG(ref);
    }

protected:
    CSingleInterfaceUnknown() = default;
    virtual ~CSingleInterfaceUnknown() = default;

private:
    volatile LONG m_cRef = 1;
};
