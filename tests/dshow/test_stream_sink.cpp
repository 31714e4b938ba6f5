/*
 * Keeps whatever a multiplexer writes in a growing byte vector that a test can copy out
 * afterwards. Reading, writing and seeking share one position, as in a file, so a writer can go
 * back and patch a header. That position and the bytes have their own lock, apart from the filter
 * lock that the pin hands to its base class. The filter creates the pin in its constructor and
 * deletes it in its destructor.
 */
#include "tests/dshow/test_stream_sink.h"
#include <cstring>
#include <new>

namespace {
// {669F405D-5071-41A9-88F1-FB42E0E7C952}
constexpr CLSID kClsidTestStreamSink = {0x669f405d, 0x5071, 0x41a9, {0x88, 0xf1, 0xfb, 0x42, 0xe0, 0xe7, 0xc9, 0x52}};
} // namespace

TestStreamPin::TestStreamPin(TestStreamSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"Test stream pin", sink, lock, phr, L"Stream")
{}

STDMETHODIMP TestStreamPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream))
        return GetInterface(static_cast<IStream*>(this), ppv);
    return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT TestStreamPin::CheckMediaType(const CMediaType* pmt)
{
    // Just the major type counts; any subtype or format is accepted.
    return IsEqualGUID(*pmt->Type(), MEDIATYPE_Stream) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP TestStreamPin::Read(void* pv, ULONG cb, ULONG* pcbRead)
{
    CAutoLock lock(&bytesLock);
    // The position may lie beyond the end after a Seek or a shrinking SetSize. The comparison then
    // gives 0 instead of letting the unsigned subtraction wrap.
    ULONG available = position < bytes.size() ? ULONG(bytes.size() - position) : 0;
    ULONG count = cb < available ? cb : available;
    if (count)
        memcpy(pv, bytes.data() + position, count);
    position += count;
    if (pcbRead)
        *pcbRead = count;
    // With 10 bytes held and the position at 8, a request for 4 copies 2 and returns S_FALSE.
    return count == cb ? S_OK : S_FALSE;
}

STDMETHODIMP TestStreamPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten)
{
    if (!pv)
        return STG_E_INVALIDPOINTER;
    CAutoLock lock(&bytesLock);
    // The vector grows but is never cut here, so patching the middle keeps the tail. Writing 4
    // bytes at position 12 of a 10-byte stream makes it 16 long, with zeros at 10 and 11.
    if (bytes.size() < position + cb)
        bytes.resize(position + cb);
    memcpy(bytes.data() + position, pv, cb);
    position += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP TestStreamPin::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition)
{
    CAutoLock lock(&bytesLock);
    LONGLONG base = dwOrigin == STREAM_SEEK_SET   ? 0
                    : dwOrigin == STREAM_SEEK_CUR ? LONGLONG(position)
                                                  : LONGLONG(bytes.size());
    LONGLONG target = base + dlibMove.QuadPart;
    // An unknown origin was given the end as its base above; it is rejected here, before the
    // position changes.
    if (dwOrigin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    position = size_t(target);
    if (plibNewPosition)
        plibNewPosition->QuadPart = ULONGLONG(target);
    return S_OK;
}

STDMETHODIMP TestStreamPin::SetSize(ULARGE_INTEGER libNewSize)
{
    CAutoLock lock(&bytesLock);
    // The position stays where it was, even if it now lies past the end; added bytes are zero.
    bytes.resize(size_t(libNewSize.QuadPart));
    return S_OK;
}

STDMETHODIMP TestStreamPin::Stat(STATSTG* pstatstg, DWORD)
{
    if (!pstatstg)
        return STG_E_INVALIDPOINTER;
    CAutoLock lock(&bytesLock);
    // Clearing the structure leaves the name null, so the caller has no string to free, whatever
    // flag was passed.
    memset(pstatstg, 0, sizeof(*pstatstg));
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = bytes.size();
    return S_OK;
}

std::vector<BYTE> TestStreamPin::Bytes()
{
    CAutoLock lock(&bytesLock);
    return bytes;
}

TestStreamSink::TestStreamSink(HRESULT* phr)
    : CBaseFilter(L"Test stream sink", nullptr, &filterLock, kClsidTestStreamSink, phr)
{
    pin = new (std::nothrow) TestStreamPin(this, &filterLock, phr);
    if (!pin && phr)
        *phr = E_OUTOFMEMORY;
}

TestStreamSink::~TestStreamSink()
{
    delete pin;
}
