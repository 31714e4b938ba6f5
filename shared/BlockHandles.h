// Owners of a file-mapping handle and of a mapped view of a block: closed and
// unmapped on every path. Readers map read-only views, the writer a writable one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace sharedvideo {

class ScopedHandle
{
public:
    explicit ScopedHandle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(ScopedHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept
    {
        reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        if (m_handle)
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// A view mapped from offset 0 with `Access`; `Byte` is const for read-only views.
template <DWORD Access, typename Byte>
class BasicScopedView
{
public:
    BasicScopedView() = default;
    ~BasicScopedView() { reset(); }
    BasicScopedView(BasicScopedView&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_length(std::exchange(other.m_length, 0))
    {}
    BasicScopedView& operator=(BasicScopedView&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_data = std::exchange(other.m_data, nullptr);
            m_length = std::exchange(other.m_length, 0);
        }
        return *this;
    }
    BasicScopedView(const BasicScopedView&) = delete;
    BasicScopedView& operator=(const BasicScopedView&) = delete;

    // Maps `length` bytes from offset 0; empty when that fails (the reason is
    // left in GetLastError).
    void map(HANDLE mapping, uint64_t length)
    {
        reset();
        if (sizeof(SIZE_T) < sizeof(uint64_t) && (length >> 32) != 0)
            return; // larger than the address space
        m_data = static_cast<Byte*>(MapViewOfFile(mapping, Access, 0, 0, static_cast<SIZE_T>(length)));
        m_length = m_data ? length : 0;
    }
    void reset()
    {
        if (m_data)
            UnmapViewOfFile(m_data);
        m_data = nullptr;
        m_length = 0;
    }

    Byte* data() const { return m_data; }
    uint64_t length() const { return m_length; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    Byte* m_data = nullptr;
    uint64_t m_length = 0;
};

using ScopedView = BasicScopedView<FILE_MAP_READ, const BYTE>;
using ScopedWritableView = BasicScopedView<FILE_MAP_ALL_ACCESS, BYTE>;

} // namespace sharedvideo
