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
    explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(ScopedHandle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    ScopedHandle &operator=(ScopedHandle &&other) noexcept
    {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ScopedHandle(const ScopedHandle &) = delete;
    ScopedHandle &operator=(const ScopedHandle &) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        if (handle_)
            CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

// A view mapped from offset 0 with `Access`; `Byte` is const for read-only views.
template <DWORD Access, typename Byte>
class BasicScopedView
{
public:
    BasicScopedView() = default;
    ~BasicScopedView() { reset(); }
    BasicScopedView(BasicScopedView &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0))
    {
    }
    BasicScopedView &operator=(BasicScopedView &&other) noexcept
    {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            length_ = std::exchange(other.length_, 0);
        }
        return *this;
    }
    BasicScopedView(const BasicScopedView &) = delete;
    BasicScopedView &operator=(const BasicScopedView &) = delete;

    // Maps `length` bytes from offset 0; empty when that fails (the reason is
    // left in GetLastError).
    void map(HANDLE mapping, uint64_t length)
    {
        reset();
        if (sizeof(SIZE_T) < sizeof(uint64_t) && (length >> 32) != 0)
            return; // larger than the address space
        data_ = static_cast<Byte *>(MapViewOfFile(mapping, Access, 0, 0, static_cast<SIZE_T>(length)));
        length_ = data_ ? length : 0;
    }
    void reset()
    {
        if (data_)
            UnmapViewOfFile(data_);
        data_ = nullptr;
        length_ = 0;
    }

    Byte *data() const { return data_; }
    uint64_t length() const { return length_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    Byte *data_ = nullptr;
    uint64_t length_ = 0;
};

using ScopedView = BasicScopedView<FILE_MAP_READ, const BYTE>;
using ScopedWritableView = BasicScopedView<FILE_MAP_ALL_ACCESS, BYTE>;

} // namespace sharedvideo
