// One reader of a shared video block for one client stream, whatever the
// framework around it: the block opened by name for the client's format,
// whole frames copied out of it, the fallback picture where no frame can be
// given, and the pace samples go out at.
//
// Threads: Open, Close and Interrupt come from the stream's controller;
// FillSample, WaitForWriter and NextFixedDelayUs from the one thread that
// delivers samples. Interrupt ends every wait of that thread at once, so no
// controller waits for a sample longer than one frame copy.
#pragma once

#include <windows.h>

#include "reader/FallbackColours.h"
#include "reader/FallbackPicture.h"
#include "reader/FrameConverter.h"
#include "reader/FrameFormat.h"
#include "reader/Pacer.h"
#include "reader/PreciseWait.h"
#include "reader/WholeFrameCopy.h"
#include "shared/BlockHandles.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace blockreader {

class BlockReader
{
public:
    explicit BlockReader(FrameCopier::Clock clock = sharedvideo::ClockMicroseconds);
    ~BlockReader();
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    // How a client's frames are made from the block's.
    enum class Delivery
    {
        BlockType, // the block's own type: its bytes, with one copy
        Converted, // a converted type (ClientLayouts.h): a whole frame copied, then converted
    };

    // The format the client connected with: frames are delivered only while
    // the block states exactly this format, or, for a converted type, one
    // the reader can convert into it; the fallback picture has its size and
    // depth. False when the picture could not be made.
    bool SetFormat(const FrameFormat& connected, Delivery delivery = Delivery::BlockType);

    // Maps the block `name` read-only for a frame of the connected format
    // and returns the header it holds now (nothing without a block).
    // Samples filled without a block carry the fallback picture.
    std::optional<SharedVideoHeader> Open(const std::wstring& name);
    // Ends the waits of the delivering thread, then unmaps the block.
    void Close();
    bool IsOpen() const;

    // Wakes the delivering thread from every wait (Stop, Pause, Shutdown);
    // Resume lets it wait again.
    void Interrupt();
    void Resume();
    HANDLE InterruptEvent() const { return m_interrupt.get(); }

    // A new stream: the writer's state is learned afresh, pacing starts now.
    void StartStream();

    // The block's writer keeps a frame record right now.
    bool WriterKeepsRecord() const;

    // Following the writer: returns when a frame newer than the last one
    // copied is there, when the next is a whole interval overdue, or when
    // interrupted (then false). Without a live record it returns at once.
    bool WaitForWriter();

    struct Fill
    {
        bool frame;   // the block's frame, whole; otherwise the fallback picture
        size_t bytes; // the sample's data length
    };
    // One sample's content into `buffer` (of `capacity` bytes): the frame
    // when the buffer holds it and the block states the connected format,
    // whole where the writer keeps a record; otherwise the fallback picture
    // at the connected size, its disc where it is at `pictureTime` (100 ns).
    // `missIntervalUs` paces a follower that got no whole frame.
    Fill FillSample(uint8_t* buffer, size_t capacity, int64_t pictureTime, uint64_t missIntervalUs);

    // Fixed pacing: the wait after a sample before the next, `intervalUs` apart.
    uint64_t NextFixedDelayUs(uint64_t intervalUs);
    // Waits `us` microseconds unless interrupted first (then false).
    bool Wait(uint64_t us);

private:
    // Under m_viewLock:
    void DrawFallback(uint8_t* buffer, size_t bytes, int64_t pictureTime);
    bool FillConverted(uint8_t* buffer);
    bool PrepareConversion(const FrameFormat& source);

    FrameCopier::Clock m_clock;
    sharedvideo::ScopedHandle m_interrupt;
    PreciseWait m_sleeper; // the delivering thread's

    // The client's format, its picture, the view and what is learned from
    // it, guarded by m_viewLock (a sample holds it while it is filled).
    mutable std::mutex m_viewLock;
    FrameFormat m_format;
    Delivery m_delivery = Delivery::BlockType;
    FrameConverter m_converter;
    std::vector<uint8_t> m_frameCopy; // a converted client's whole frame, before conversion
    const FallbackColour* m_colour = nullptr;
    std::unique_ptr<FallbackPicture> m_picture;
    sharedvideo::ScopedHandle m_mapping;
    sharedvideo::ScopedView m_view;
    FrameCopier m_copier;
    WriterFollower m_follower;
    FixedPacer m_pacer;
};

} // namespace blockreader
