// Reference counting with aggregation, and the module-wide count of live
// objects that DllCanUnloadNow answers from.
#pragma once

#include <windows.h>
#include <unknwn.h>

// The IUnknown of an object that never delegates to an outer object; an
// aggregating outer object holds this one.
struct INonDelegatingUnknown
{
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts every kit object alive in the module.
class CBaseObject
{
public:
    explicit CBaseObject(LPCTSTR pName);
    CBaseObject(const CBaseObject&);
    CBaseObject& operator=(const CBaseObject&) = default;
    virtual ~CBaseObject();

    static LONG ObjectsActive();

private:
    LPCTSTR m_pName;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr = nullptr);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown();

    // The unknown that QueryInterface/AddRef/Release of every interface go to:
    // the outer object when aggregated, this object otherwise.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    LPUNKNOWN const m_pUnknown;
};

// Hands out pUnk as the answer of a QueryInterface, with one reference.
HRESULT WINAPI GetInterface(LPUNKNOWN pUnk, void** ppv);

// Module-wide lock count of IClassFactory::LockServer.
void KitLockServer(BOOL lock);
LONG KitServerLocks();

// IUnknown methods of an interface part, delegating to the owner.
#define DECLARE_IUNKNOWN                                                                                               \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv)                                                               \
    {                                                                                                                  \
        return GetOwner()->QueryInterface(riid, ppv);                                                                  \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) AddRef()                                                                                      \
    {                                                                                                                  \
        return GetOwner()->AddRef();                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) Release()                                                                                     \
    {                                                                                                                  \
        return GetOwner()->Release();                                                                                  \
    }
