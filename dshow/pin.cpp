/*
 * Runs the connection handshake of a pin and answers the IPin queries about it. Connect goes
 * through AgreeMediaType and TryMediaTypes to AttemptConnection, which checks the peer and the
 * type, records both, and calls the peer's ReceiveConnection before its own CompleteConnect.
 * m_Connected is a counted reference to the peer and m_mt the agreed type; Connect,
 * ReceiveConnection and Disconnect hold m_pLock while changing them. Derived classes step in
 * through the virtual hooks, and their BreakConnect must cope with a connection that was only
 * partly set up.
 */
#include "dshow/pin.h"
#include <cwchar>
#include <new>
#include <vfwmsgs.h>
#include <wrl/client.h>
#include "dshow/enummediatypes.h"
#include "dshow/filter.h"

using Microsoft::WRL::ComPtr;

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter)
{
    if (pName) {
        size_t length = wcslen(pName) + 1;
        m_pName = new (std::nothrow) WCHAR[length];
        if (m_pName)
            memcpy(m_pName, pName, length * sizeof(WCHAR));
        else if (phr)
            *phr = E_OUTOFMEMORY;
    }
}

CBasePin::~CBasePin()
{
    // A filter going away with a connection left: drop our reference.
    if (m_Connected)
        m_Connected->Release();
    delete[] m_pName;
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IPin))
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (IsEqualIID(riid, IID_IQualityControl))
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    // A pin shares its filter's lifetime: a reference to the pin is counted on the filter, so a
    // client holding only the pin keeps the filter alive.
    return static_cast<IBaseFilter*>(m_pFilter)->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    return static_cast<IBaseFilter*>(m_pFilter)->Release();
}

BOOL CBasePin::IsStopped()
{
    return m_pFilter->IsStopped();
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    return m_mt.Set(*pmt);
}

HRESULT CBasePin::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    return E_UNEXPECTED;
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    // A connection needs one input and one output, so a peer with our own direction is refused.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

// Takes no lock and does not check the filter state; Disconnect does both first. If BreakConnect
// fails, the peer and type are kept and the pin stays connected.
HRESULT CBasePin::DisconnectInternal()
{
    if (!m_Connected)
        return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.Set(CMediaType());
    return S_OK;
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    // With a null pmt this stays empty, and its GUID_NULL fields then match every candidate.
    CMediaType partial;
    if (pmt && FAILED(partial.Set(*pmt)))
        return E_OUTOFMEMORY;
    return AgreeMediaType(pReceivePin, &partial);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // A fully specified type is tried as it is.
    if (pmt && !pmt->IsPartiallySpecified())
        return AttemptConnection(pReceivePin, pmt);

    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (int round = 0; round < 2; ++round) {
        // Round 0 asks the downstream pin's types unless ours go first.
        bool ours = (round == 0) == m_bTryMyTypesFirst;
        ComPtr<IEnumMediaTypes> types;
        HRESULT hr = ours ? EnumMediaTypes(&types) : pReceivePin->EnumMediaTypes(&types);
        if (FAILED(hr) || !types)
            continue;
        hr = TryMediaTypes(pReceivePin, pmt, types.Get());
        if (SUCCEEDED(hr))
            return hr;
        // A specific error outranks the general one, and a later specific error replaces an
        // earlier one.
        if (hr != VFW_E_NO_ACCEPTABLE_TYPES)
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    if (FAILED(pEnum->Reset()))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    HRESULT failure = VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* next = nullptr;
        ULONG fetched = 0;
        if (pEnum->Next(1, &next, &fetched) != S_OK || fetched != 1 || !next)
            break;
        CMediaType candidate;
        HRESULT hr = candidate.Set(*next);
        // The candidate has its own deep copy, so the enumerator's structure can go now, before
        // any of the exits below.
        DeleteMediaType(next);
        if (FAILED(hr))
            return hr;
        if (pmt && !candidate.MatchesPartial(pmt))
            continue;
        hr = AttemptConnection(pReceivePin, &candidate);
        if (SUCCEEDED(hr))
            return hr;
        // A plain refusal of this type just leads on to the next. Other errors are remembered, but
        // the loop still tries the remaining types.
        if (hr != VFW_E_TYPE_NOT_ACCEPTED && hr != E_FAIL)
            failure = hr;
    }
    return failure;
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        // Undoes what CheckConnect may have acquired, such as the IMemInputPin reference an output
        // pin stores there.
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(pmt);
    if (hr != S_OK) {
        BreakConnect();
        // S_FALSE, E_FAIL and E_INVALIDARG all mean the type was refused, so they become the one
        // code that TryMediaTypes skips over. Other failures pass through unchanged.
        return SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    // The peer is recorded before SetMediaType and ReceiveConnection, so code they call already
    // finds this pin connected.
    m_Connected = pReceivePin;
    m_Connected->AddRef();
    hr = SetMediaType(pmt);
    if (SUCCEEDED(hr)) {
        hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
        if (SUCCEEDED(hr)) {
            hr = CompleteConnect(pReceivePin);
            if (SUCCEEDED(hr))
                return S_OK;
            // The peer has already accepted and holds a reference to this pin, so it must be told
            // to let go. The earlier failures do not need this.
            pReceivePin->Disconnect();
        }
    }
    // BreakConnect runs while m_Connected is still set, so an override can still reach the peer.
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.Set(CMediaType());
    return hr == E_FAIL ? VFW_E_TYPE_NOT_ACCEPTED : hr;
}

// The accepting half of AttemptConnection, called by the connecting pin. It follows the same order
// of checks and the same cleanup, but does not call back into the peer's ReceiveConnection.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive)
        return VFW_E_NOT_STOPPED;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType type;
    hr = type.Set(*pmt);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        // Unlike AttemptConnection, this reports any result other than S_OK from CheckMediaType as
        // a refused type.
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr))
        hr = CompleteConnect(pConnector);
    if (SUCCEEDED(hr))
        return S_OK;
    BreakConnect();
    m_Connected->Release();
    m_Connected = nullptr;
    m_mt.Set(CMediaType());
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    // m_bCanReconnectWhenActive has no effect here: it relaxes connecting, not disconnecting.
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pPin = m_Connected;
    // *pPin is already null in this case; otherwise the caller receives a reference it must
    // release.
    if (!m_Connected)
        return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // The zeroed structure owns nothing, so a caller may pass it to FreeMediaType even after
        // this error.
        memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    // A deep copy, which the caller releases with FreeMediaType.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    pInfo->pFilter = static_cast<IBaseFilter*>(m_pFilter);
    // The caller owns this reference and must release pFilter.
    pInfo->pFilter->AddRef();
    pInfo->achName[0] = L'\0';
    if (m_pName)
        lstrcpynW(pInfo->achName, m_pName, MAX_PIN_NAME);
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    if (!Id)
        return E_POINTER;
    const WCHAR* name = m_pName ? m_pName : L"";
    // Counts the terminator: the name "Out" takes (3 + 1) * 2 = 8 bytes. The caller frees the
    // block with CoTaskMemFree.
    size_t bytes = (wcslen(name) + 1) * sizeof(WCHAR);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*Id)
        return E_OUTOFMEMORY;
    memcpy(*Id, name, bytes);
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CMediaType type;
    if (FAILED(type.Set(*pmt)))
        return E_OUTOFMEMORY;
    // Every refusal, including an error code from CheckMediaType, is reported as S_FALSE.
    return CheckMediaType(&type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    return CEnumMediaTypes::Create(this, ppEnum);
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin** apPin, ULONG* nPin)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // Only records the values; passing a segment further downstream is left to an output pin's
    // DeliverNewSegment.
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter* pSender, Quality q)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;
    return S_OK;
}
