/*
 * Recycles sample memory through a free list shared by the pool and the buffers it hands out. Get
 * takes a vector of exactly the requested size from the list, or allocates one, and wraps it in a
 * PooledBuffer holding a shared reference to the pool. The last Release of that buffer runs its
 * destructor, which moves the vector back through Return. The pool must itself be owned by a
 * shared_ptr, since Get calls shared_from_this.
 */
#include "mfsource/SampleBufferPool.h"

#include <mfapi.h>

#include <new>

namespace veltmf {

HRESULT SampleBufferPool::Get(DWORD bytes, IMFMediaBuffer** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = nullptr;
    std::vector<uint8_t> memory;
    {
        // The lock covers only the search, so a large allocation below does not hold up a thread
        // returning memory.
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            if (it->size() == bytes) {
                memory = std::move(*it);
                m_free.erase(it);
                break;
            }
        }
    }
    try {
        // Reused memory skips this and still holds the earlier frame's bytes; new memory is
        // zeroed.
        if (memory.size() != bytes)
            memory.resize(bytes);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    HRESULT hr = S_OK;
    auto* created = new (std::nothrow) PooledBuffer(shared_from_this(), std::move(memory), &hr);
    if (!created)
        return E_OUTOFMEMORY;
    created->NonDelegatingAddRef();
    if (FAILED(hr)) {
        created->NonDelegatingRelease();
        return hr;
    }
    *buffer = created;
    return S_OK;
}

void SampleBufferPool::Return(std::vector<uint8_t>&& memory)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_free.size() >= kKept)
        return; // freed with `memory`
    // This runs inside a destructor, so a failed list growth must not throw; the memory is then
    // freed.
    try {
        m_free.push_back(std::move(memory));
    } catch (const std::bad_alloc&) {
    }
}

PooledBuffer::PooledBuffer(std::shared_ptr<SampleBufferPool> pool, std::vector<uint8_t>&& memory, HRESULT* hr)
    : CUnknown(L"Velt sample buffer", nullptr, hr), m_pool(std::move(pool)), m_memory(std::move(memory))
{}

PooledBuffer::~PooledBuffer()
{
    m_pool->Return(std::move(m_memory));
}

STDMETHODIMP PooledBuffer::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMFMediaBuffer)
        return GetInterface(static_cast<IMFMediaBuffer*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP PooledBuffer::Lock(BYTE** data, DWORD* maxLength, DWORD* currentLength)
{
    if (!data)
        return E_POINTER;
    *data = m_memory.data();
    if (maxLength)
        *maxLength = static_cast<DWORD>(m_memory.size());
    if (currentLength)
        *currentLength = m_length;
    return S_OK;
}

STDMETHODIMP PooledBuffer::GetCurrentLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = m_length;
    return S_OK;
}

STDMETHODIMP PooledBuffer::SetCurrentLength(DWORD length)
{
    if (length > m_memory.size())
        return E_INVALIDARG;
    m_length = length;
    return S_OK;
}

STDMETHODIMP PooledBuffer::GetMaxLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<DWORD>(m_memory.size());
    return S_OK;
}

} // namespace veltmf
