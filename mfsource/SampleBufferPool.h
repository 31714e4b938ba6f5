// The memory of the source's samples, used again: a new multi-megabyte
// buffer for every sample costs far more than the frame's copy (the system
// clears fresh pages), so a buffer the client has let go of returns here and
// carries a later frame.
#pragma once

#include "dshow/unknown.h"

#include <mfobjects.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace veltmf {

class SampleBufferPool : public std::enable_shared_from_this<SampleBufferPool>
{
public:
    // Free buffers kept at most; a client holding more gets new ones.
    static constexpr size_t kKept = 6;

    // A buffer of `bytes` bytes (its current length 0): a free one of that
    // size, else a new one.
    HRESULT Get(DWORD bytes, IMFMediaBuffer** buffer);
    // Memory of a buffer released by everyone, for the next Get.
    void Return(std::vector<uint8_t>&& memory);

private:
    std::mutex m_lock;
    std::vector<std::vector<uint8_t>> m_free;
};

// An IMFMediaBuffer over memory of the pool; it goes back there on the last
// Release. A kit object, so the module stays loaded while a client holds one.
class PooledBuffer final : public CUnknown, public IMFMediaBuffer
{
public:
    PooledBuffer(std::shared_ptr<SampleBufferPool> pool, std::vector<uint8_t>&& memory, HRESULT* hr);
    ~PooledBuffer() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength) override;
    STDMETHODIMP Unlock() override { return S_OK; }
    STDMETHODIMP GetCurrentLength(DWORD* length) override;
    STDMETHODIMP SetCurrentLength(DWORD length) override;
    STDMETHODIMP GetMaxLength(DWORD* length) override;

private:
    std::shared_ptr<SampleBufferPool> m_pool;
    std::vector<uint8_t> m_memory;
    DWORD m_length = 0;
};

} // namespace veltmf
