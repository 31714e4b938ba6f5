/*
 * Creates the COM filter object with its one pin and answers the configuration calls made on it.
 * The filter keeps no block name or size of its own: once the arguments pass, a call goes on to
 * the pin, so the property page and the streaming code work from the same values. Interfaces not
 * answered here are left to CSource. If construction ends without a pin, otherwise valid
 * configuration calls return E_POINTER.
 */
#include "camera/SharedMem.h"

#include "camera/ChannelTable.h"
#include "camera/ModuleSetup.h"
#include "camera/SharedClientStream.h"

#include <new>

namespace tamsel {

namespace {
constexpr wchar_t kPinName[] = L"Camera shared memory client";
}

CUnknown* WINAPI CSharedMem::CreateInstance(LPUNKNOWN outer, HRESULT* result)
{
    return KitCreateInstance<CSharedMem>(outer, result);
}

CSharedMem::CSharedMem(LPUNKNOWN outer, HRESULT* result) : CSource(nullptr, outer, ThisChannel().filterClsid, result)
{
    CAutoLock lock(pStateLock());
    // A capture device: nothing is delivered before Run (the block opens there).
    SetLiveSource();
    // The pin adds itself to the filter's pin list, which owns it from then on;
    // one that could not join the list belongs to nobody and goes now.
    m_pin = new (std::nothrow) CSharedClientStream(result, this, kPinName);
    if (m_pin && GetPinCount() == 0) {
        delete m_pin;
        m_pin = nullptr;
    }
    // A failure code already left by the base class or the pin is kept; only a result still
    // reading success becomes E_OUTOFMEMORY.
    if (!m_pin && result && SUCCEEDED(*result))
        *result = E_OUTOFMEMORY;
}

STDMETHODIMP CSharedMem::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_ISharedMemConfig)
        return GetInterface(static_cast<ISharedMemConfig*>(this), ppv);
    // IBaseFilter descends from IPersist through IMediaFilter, so its pointer serves here.
    if (riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CSharedMem::GetPages(CAUUID* pages)
{
    if (!pages)
        return E_POINTER;
    // The page must open from whichever channel names it.
    RepairPageRegistration();
    pages->cElems = 1;
    // The caller frees this array with CoTaskMemFree, hence the COM task allocator.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->pElems[0] = kPropertyPageClsid;
    return S_OK;
}

STDMETHODIMP CSharedMem::GetBlockName(BSTR* name)
{
    if (!name)
        return E_INVALIDARG;
    if (!m_pin)
        return E_POINTER;
    return m_pin->CopyBlockName(name);
}

STDMETHODIMP CSharedMem::SetBlockName(const wchar_t* name)
{
    if (!name || !*name)
        return E_INVALIDARG;
    if (!m_pin)
        return E_POINTER;
    // A changed name also makes the pin read that block's header, unless it is streaming; the name
    // already held returns S_OK without a read.
    return m_pin->SetBlockName(name);
}

STDMETHODIMP CSharedMem::GetWidth(int* value)
{
    if (!value || !m_pin)
        return E_POINTER;
    *value = m_pin->Width();
    return S_OK;
}

STDMETHODIMP CSharedMem::SetWidth(int value)
{
    if (!m_pin)
        return E_POINTER;
    m_pin->SetWidth(value);
    return S_OK;
}

STDMETHODIMP CSharedMem::GetHeight(int* value)
{
    if (!value || !m_pin)
        return E_POINTER;
    *value = m_pin->Height();
    return S_OK;
}

STDMETHODIMP CSharedMem::SetHeight(int value)
{
    if (!m_pin)
        return E_POINTER;
    // Replaced, like the width, when the pin next adopts a header whose width and height are both
    // nonzero, for instance at Run.
    m_pin->SetHeight(value);
    return S_OK;
}

} // namespace tamsel
