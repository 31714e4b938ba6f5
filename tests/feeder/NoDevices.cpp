/*
 * Puts a class object of its own in place of the system device enumerator for as long as a
 * NoDevices lives. One static object plays both parts: the constructor registers it as the class
 * factory, and its CreateInstance hands out the same object as the enumerator. COM must already be
 * initialised on the calling thread.
 */
#include "tests/feeder/NoDevices.h"

#include <dshow.h>

namespace {

// A device enumerator whose every category is empty (S_FALSE, no enumerator).
class EmptyDeviceEnumerator : public ICreateDevEnum, public IClassFactory
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        // Both bases derive from IUnknown, so one of them is chosen to give the same identity
        // pointer every time.
        if (riid == IID_IUnknown || riid == IID_ICreateDevEnum)
            *object = static_cast<ICreateDevEnum*>(this);
        else if (riid == IID_IClassFactory)
            *object = static_cast<IClassFactory*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    // A static object: counting is not needed.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateClassEnumerator(REFCLSID, IEnumMoniker** enumerator, DWORD) override
    {
        if (!enumerator)
            return E_POINTER;
        *enumerator = nullptr;
        return S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

EmptyDeviceEnumerator emptyEnumerator;

} // namespace

NoDevices::NoDevices()
{
    CoRegisterClassObject(CLSID_SystemDeviceEnum, static_cast<IClassFactory*>(&emptyEnumerator), CLSCTX_INPROC_SERVER,
                          REGCLS_MULTIPLEUSE, &cookie);
}

NoDevices::~NoDevices()
{
    // The cookie stays zero when registration failed, and then there is nothing to revoke.
    if (cookie)
        CoRevokeClassObject(cookie);
}
