// The writer's side of a shared video block: a named file mapping holding the
// 48-byte header and one frame, mapped for writing while the renderer streams.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "shared/BlockHandles.h"
#include "shared/FrameRecord.h"
#include "shared/SharedVideoHeader.h"

namespace sharedmem {

// The system calls behind a block's creation, and where the writer reports
// the name it writes; tests replace them to play a user who may not create
// objects in the global namespace.
struct BlockSystem
{
    HANDLE(WINAPI* createMapping)(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCWSTR) = CreateFileMappingW;
    HANDLE(WINAPI* openMapping)(DWORD, BOOL, LPCWSTR) = OpenFileMappingW;
    void(WINAPI* report)(LPCWSTR line) = OutputDebugStringW;
};

class SharedBlockWriter
{
public:
    explicit SharedBlockWriter(const BlockSystem& system = BlockSystem()) : m_system(system) {}
    ~SharedBlockWriter() { Close(); }
    SharedBlockWriter(const SharedBlockWriter&) = delete;
    SharedBlockWriter& operator=(const SharedBlockWriter&) = delete;

    // Creates (or opens, when it exists) the block `name` and publishes
    // `header`, clearing the frame. The mapping keeps the default security of
    // the creating user. When creating in the global namespace is refused
    // (access denied: a standard user lacks the create-global privilege), a
    // global block that exists already (the block service's) is opened for
    // reading and writing; only when there is none, the same name without
    // "Global\" is used, as readers retry it. The name in use is reported.
    // Fails, without writing, when an existing block is too small for the
    // frame. The header's first 16 bytes are not copied: they
    // carry the frame record (shared/FrameRecord.h), stamped with
    // `intervalUs` (the source's frame interval, 0 when it states none).
    HRESULT Open(const std::wstring& name, const SharedVideoHeader& header, uint32_t intervalUs = 0);
    // Unmaps and closes; readers that hold the block keep its last frame.
    // The block holds no frame until the first EndFrame after Open (the
    // cleared frame is not published). A block that existed before Open (held
    // by the block service or another process) outlives this writer: its
    // header's frame size becomes 0 first, so readers that look later offer
    // their own formats, not a stale frame.
    void Close();

    bool IsOpen() const { return static_cast<bool>(m_view); }
    // The frame area (FrameSize() bytes at offset 48), or null when closed.
    uint8_t* Frame() const { return m_view ? m_view.data() + sharedvideo::kFrameOffset : nullptr; }
    uint32_t FrameSize() const { return m_frameSize; }

    // One frame: BeginFrame marks the frame as being written and returns the
    // frame area; EndFrame publishes it whole, with the writer's interval.
    uint8_t* BeginFrame();
    void EndFrame();
    // The interval the record states: the source's, else the one measured
    // between published frames (0 until two frames were published).
    uint32_t IntervalUs() const { return m_statedIntervalUs ? m_statedIntervalUs : m_measuredIntervalUs; }
    // The name the block was created under (after a namespace fallback).
    const std::wstring& Name() const { return m_name; }

    // Bytes to map for a frame: at least the header read readers make.
    static uint64_t BlockBytes(uint32_t frameSize);
    // A measured interval as the record states it: the nearest common rate
    // within 1 %, else rounded to a tenth of a millisecond.
    static uint32_t StableIntervalUs(uint32_t measuredUs);
    // What the record states next, given what it states now and the smoothed
    // measurement: unchanged within 2 %, else the measurement made stable.
    static uint32_t RestatedIntervalUs(uint32_t statedUs, uint32_t smoothedUs);

private:
    HANDLE CreateMapping(const std::wstring& name, uint64_t bytes) const;

    BlockSystem m_system;
    // Declared in this order so that the view goes before its mapping.
    sharedvideo::ScopedHandle m_mapping;
    sharedvideo::ScopedWritableView m_view;
    uint32_t m_frameSize = 0;
    std::wstring m_name;
    uint32_t m_statedIntervalUs = 0;
    uint32_t m_measuredIntervalUs = 0; // as stated in the record
    uint32_t m_smoothedIntervalUs = 0; // as measured
    uint32_t m_lastPublishUs = 0;
    bool m_published = false;
    uint32_t m_writingSequence = 0;
    bool m_outlivesWriter = false; // the block existed before Open
};

} // namespace sharedmem
