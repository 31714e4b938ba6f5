#include "dshow/unknown.h"

namespace {
volatile LONG g_objectsActive = 0;
volatile LONG g_serverLocks = 0;
} // namespace

CBaseObject::CBaseObject(LPCTSTR pName) : m_pName(pName)
{
    InterlockedIncrement(&g_objectsActive);
}

CBaseObject::CBaseObject(const CBaseObject& other) : m_pName(other.m_pName)
{
    InterlockedIncrement(&g_objectsActive);
}

CBaseObject::~CBaseObject()
{
    InterlockedDecrement(&g_objectsActive);
}

LONG CBaseObject::ObjectsActive()
{
    return g_objectsActive;
}

void KitLockServer(BOOL lock)
{
    if (lock)
        InterlockedIncrement(&g_serverLocks);
    else
        InterlockedDecrement(&g_serverLocks);
}

LONG KitServerLocks()
{
    return g_serverLocks;
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseObject(pName), m_cRef(0),
      // Not aggregated: our non-delegating unknown has IUnknown's layout and
      // serves as the owner.
      m_pUnknown(pUnk ? pUnk : reinterpret_cast<LPUNKNOWN>(static_cast<PNDUNKNOWN>(this)))
{}

CUnknown::~CUnknown() = default;

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown)) {
        // The inner unknown itself, never the owner: the outer object
        // controls the inner one through this.
        *ppv = static_cast<PNDUNKNOWN>(this);
        NonDelegatingAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef()
{
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    LONG ref = InterlockedDecrement(&m_cRef);
    if (ref == 0) {
        // Guard against re-entrant releases during destruction.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return ULONG(ref < 0 ? 0 : ref);
}

HRESULT WINAPI GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
