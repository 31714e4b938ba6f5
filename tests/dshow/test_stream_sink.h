// A filter built on the kit whose input pin is a byte stream (IStream), the
// way a file writer takes a multiplexer's output; it keeps the bytes.
#pragma once

#include <vector>
#include "dshow/kit.h"

class TestStreamSink;

// Input pin that doubles as an in-memory file. A multiplexer that asks its peer for IStream can
// place data at any offset instead of only appending samples.
class TestStreamPin : public CBaseInputPin, public IStream
{
public:
    TestStreamPin(TestStreamSink* sink, CCritSec* lock, HRESULT* phr);

    // Both base classes bring in IUnknown; the macro gives them one shared implementation that
    // delegates to the owner.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // ISequentialStream / IStream over an in-memory file.
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Succeeds without work, because Write has already put the data in the vector.
    STDMETHODIMP Commit(DWORD) override { return S_OK; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

    std::vector<BYTE> Bytes();

private:
    CCritSec bytesLock;
    std::vector<BYTE> bytes;
    // Next byte to read or write, guarded by bytesLock like the vector; it may exceed the vector's
    // size.
    size_t position = 0;
};

class TestStreamSink : public CBaseFilter
{
public:
    explicit TestStreamSink(HRESULT* phr);
    ~TestStreamSink();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override { return n == 0 ? pin : nullptr; }

    // Owned by the filter and null if its allocation failed. A pointer taken from here is good
    // only while the filter lives.
    TestStreamPin* pin = nullptr;

private:
    // CBaseFilter gets this lock's address before the lock itself is constructed, so at that point
    // it may keep the pointer but not use it.
    CCritSec filterLock;
};
