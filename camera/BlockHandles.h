// Owners of a file-mapping handle and of a mapped view: closed and unmapped
// on every path.
#pragma once

#include <windows.h>

#include <cstdint>
#include <utility>

namespace tamsel {

// Move-only; null alone means empty, matching CreateFileMapping and OpenFileMapping, which return
// null on failure.
class ScopedHandle
{
public:
    explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~ScopedHandle() { reset(); }
    ScopedHandle(ScopedHandle &&other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    // Emptying the source first keeps a self-move intact: handle_ is already null when reset runs,
    // so nothing is closed and the same handle is stored back.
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

// A mapped view keeps the mapping object alive by itself, so it outlasts the closing of the
// mapping handle.
class ScopedView
{
public:
    ScopedView() = default;
    ~ScopedView() { reset(); }
    ScopedView(const ScopedView &) = delete;
    ScopedView &operator=(const ScopedView &) = delete;

    // Maps `length` bytes from offset 0 read-only; empty when that fails.
    void map(HANDLE mapping, uint64_t length)
    {
        // Unmapping first means a failure below leaves the object empty, not showing the former
        // view.
        reset();
        // In a 32-bit build the cast to SIZE_T would cut a length of 0x100001000 to 0x1000, while
        // length_ still claimed the full size.
        if (sizeof(SIZE_T) < sizeof(uint64_t) && (length >> 32) != 0)
            return; // larger than the address space
        data_ = static_cast<const BYTE *>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length)));
        length_ = data_ ? length : 0;
    }
    void reset()
    {
        if (data_)
            UnmapViewOfFile(data_);
        data_ = nullptr;
        length_ = 0;
    }

    const BYTE *data() const { return data_; }
    uint64_t length() const { return length_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    const BYTE *data_ = nullptr;
    uint64_t length_ = 0;
};

} // namespace tamsel
