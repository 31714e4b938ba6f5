#include "camera/SharedMem.h"

#include "camera/ChannelTable.h"
#include "camera/ModuleSetup.h"
#include "camera/SharedClientStream.h"

#include <new>

namespace tamsel {

namespace {
constexpr wchar_t kPinName[] = L"Camera shared memory client";
}

CUnknown *WINAPI CSharedMem::CreateInstance(LPUNKNOWN outer, HRESULT *result)
{
    auto *filter = new (std::nothrow) CSharedMem(outer, result);
    if (!filter && result)
        *result = E_OUTOFMEMORY;
    return filter;
}

CSharedMem::CSharedMem(LPUNKNOWN outer, HRESULT *result)
    : CSource(nullptr, outer, ThisChannel().filterClsid, result)
{
    CAutoLock lock(pStateLock());
    // The pin adds itself to the filter's pin list, which owns it from then on;
    // one that could not join the list belongs to nobody and goes now.
    pin_ = new (std::nothrow) CSharedClientStream(result, this, kPinName);
    if (pin_ && GetPinCount() == 0) {
        delete pin_;
        pin_ = nullptr;
    }
    if (!pin_ && result && SUCCEEDED(*result))
        *result = E_OUTOFMEMORY;
}

STDMETHODIMP CSharedMem::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages *>(this), ppv);
    if (riid == IID_ISharedMemConfig)
        return GetInterface(static_cast<ISharedMemConfig *>(this), ppv);
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter *>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSharedMem::GetPages(CAUUID *pages)
{
    if (!pages)
        return E_POINTER;
    // The page must open from whichever channel names it.
    RepairPageRegistration();
    pages->cElems = 1;
    pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->pElems[0] = kPropertyPageClsid;
    return S_OK;
}

STDMETHODIMP CSharedMem::GetBlockName(BSTR *name)
{
    if (!name)
        return E_INVALIDARG;
    if (!pin_)
        return E_POINTER;
    return pin_->CopyBlockName(name);
}

STDMETHODIMP CSharedMem::SetBlockName(const wchar_t *name)
{
    if (!name || !*name)
        return E_INVALIDARG;
    if (!pin_)
        return E_POINTER;
    return pin_->SetBlockName(name);
}

STDMETHODIMP CSharedMem::GetWidth(int *value)
{
    if (!value || !pin_)
        return E_POINTER;
    *value = pin_->Width();
    return S_OK;
}

STDMETHODIMP CSharedMem::SetWidth(int value)
{
    if (!pin_)
        return E_POINTER;
    pin_->SetWidth(value);
    return S_OK;
}

STDMETHODIMP CSharedMem::GetHeight(int *value)
{
    if (!value || !pin_)
        return E_POINTER;
    *value = pin_->Height();
    return S_OK;
}

STDMETHODIMP CSharedMem::SetHeight(int value)
{
    if (!pin_)
        return E_POINTER;
    pin_->SetHeight(value);
    return S_OK;
}

// The stream lock is released before the base class takes the filter lock,
// so the two are never taken in the order stream lock, filter lock.
STDMETHODIMP CSharedMem::Run(REFERENCE_TIME start)
{
    if (pin_) {
        CAutoLock lock(pin_->StreamLock());
        pin_->OpenBlock();
    }
    return CSource::Run(start);
}

STDMETHODIMP CSharedMem::Stop()
{
    if (pin_) {
        CAutoLock lock(pin_->StreamLock());
        pin_->CloseBlock();
    }
    return CSource::Stop();
}

} // namespace tamsel
