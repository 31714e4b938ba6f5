// The class factory and the module exports that COM calls.
#include <new>
#include "dshow/factory.h"
#include "dshow/singleinterface.h"

namespace {

// Serves one template entry, which it points to but does not own; DllGetClassObject passes an
// element of g_Templates.
class CClassFactory final : public CSingleInterfaceUnknown<IClassFactory, IID_IClassFactory>, public CBaseObject
{
public:
    explicit CClassFactory(const CFactoryTemplate* tmpl) : CBaseObject(L"Class factory"), m_template(tmpl) {}

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        // An aggregated object can only hand out its inner IUnknown.
        if (outer && !IsEqualIID(riid, IID_IUnknown))
            return CLASS_E_NOAGGREGATION;
        HRESULT hr = S_OK;
        CUnknown* object = m_template->CreateInstance(outer, &hr);
        if (!object)
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        // Creation can yield an object and still report failure through hr. No reference has been
        // taken yet, so the object is deleted rather than released.
        if (FAILED(hr)) {
            delete object;
            return hr;
        }
        // Hold one reference across the query so a failed query frees it.
        object->NonDelegatingAddRef();
        // The non-delegating calls reach the object's own IUnknown; with an outer object, the
        // ordinary ones would be forwarded to it.
        hr = object->NonDelegatingQueryInterface(riid, ppv);
        object->NonDelegatingRelease();
        return hr;
    }

    STDMETHODIMP LockServer(BOOL lock) override
    {
        KitLockServer(lock);
        return S_OK;
    }

private:
    const CFactoryTemplate* m_template;
};

} // namespace

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv)
{
    if (!pv)
        return E_POINTER;
    *pv = nullptr;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate* tmpl = &g_Templates[i];
        // Entries without a class ID or a creation function are passed over here, though
        // DllEntryPoint still runs their m_lpfnInit.
        if (!tmpl->m_ClsID || !tmpl->m_lpfnNew || !tmpl->IsClassID(rClsID))
            continue;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
            return E_NOINTERFACE;
        auto* factory = new (std::nothrow) CClassFactory(tmpl);
        if (!factory)
            return E_OUTOFMEMORY;
        *pv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    // Both counts must be zero: a client may hold a server lock while no object exists.
    return (CBaseObject::ObjectsActive() == 0 && KitServerLocks() == 0) ? S_OK : S_FALSE;
}

extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv)
{
    switch (ulReason) {
    case DLL_PROCESS_ATTACH:
        g_hInst = hInstance;
        // Runs under the loader lock, so an m_lpfnInit routine must not load libraries or wait for
        // other threads. The same routine gets TRUE here and FALSE on detach.
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
        break;
    case DLL_PROCESS_DETACH:
        for (int i = 0; i < g_cTemplates; ++i)
            if (g_Templates[i].m_lpfnInit)
                g_Templates[i].m_lpfnInit(FALSE, g_Templates[i].m_ClsID);
        break;
    default:
        break;
    }
    return TRUE;
}
