#include "reader/BlockReader.h"

#include "reader/BlockMapping.h"
#include "reader/StreamingCopy.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace blockreader {

BlockReader::BlockReader(FrameCopier::Clock clock)
    : m_clock(clock), m_interrupt(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_copier(clock), m_follower(clock)
{}

BlockReader::~BlockReader()
{
    Close();
}

bool BlockReader::SetFormat(const FrameFormat& connected, Delivery delivery)
{
    std::lock_guard<std::mutex> guard(m_viewLock);
    m_format = connected;
    m_delivery = delivery;
    m_colour = FallbackColourOf(connected.bitCount);
    const int height = connected.height < 0 ? -connected.height : connected.height;
    m_picture.reset(new (std::nothrow) FallbackPicture(connected.width, height));
    return m_picture != nullptr;
}

std::optional<SharedVideoHeader> BlockReader::Open(const std::wstring& name)
{
    std::lock_guard<std::mutex> guard(m_viewLock);
    m_view.reset();
    m_mapping = OpenBlockMapping(name);
    if (!m_mapping)
        return std::nullopt;
    uint64_t frameBytes = m_format.frameSize;
    if (m_delivery == Delivery::Converted) {
        // A converted client reads the block's frame, whatever its size.
        if (const auto header = ReadHeaderSnapshot(name)) {
            if (IsStreamableHeader(*header) && PrepareConversion(FormatOfHeader(*header)))
                frameBytes = header->frameSize;
        }
    }
    m_view.map(m_mapping.get(), sharedvideo::kFrameOffset + frameBytes);
    if (!m_view) {
        // A block shorter than the connected frame: its header still tells
        // the caller what the writer publishes now.
        m_view.map(m_mapping.get(), sharedvideo::kFormatViewSize);
        if (!m_view)
            return std::nullopt;
    }
    SharedVideoHeader live;
    std::memcpy(&live, m_view.data(), sizeof live);
    return live;
}

void BlockReader::Close()
{
    Interrupt();
    std::lock_guard<std::mutex> guard(m_viewLock);
    m_view.reset();
    m_mapping.reset();
}

bool BlockReader::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_viewLock);
    return static_cast<bool>(m_mapping);
}

void BlockReader::Interrupt()
{
    if (m_interrupt)
        SetEvent(m_interrupt.get());
}

void BlockReader::Resume()
{
    if (m_interrupt)
        ResetEvent(m_interrupt.get());
}

void BlockReader::StartStream()
{
    std::lock_guard<std::mutex> guard(m_viewLock);
    m_copier.Reset();
    m_follower.Reset();
    m_pacer.Start(m_clock());
}

bool BlockReader::WriterKeepsRecord() const
{
    std::lock_guard<std::mutex> guard(m_viewLock);
    return m_view && sharedvideo::HasFrameRecord(*sharedvideo::FrameRecordOf(m_view.data()));
}

bool BlockReader::WaitForWriter()
{
    for (;;) {
        uint64_t waitUs = 0;
        {
            std::lock_guard<std::mutex> guard(m_viewLock);
            if (!m_view || !sharedvideo::HasFrameRecord(*sharedvideo::FrameRecordOf(m_view.data())))
                return true;
            WriterFollower::Next next;
            if (m_follower.Look(sharedvideo::FrameRecordOf(m_view.data()), m_copier, &next, &waitUs))
                return true;
        }
        if (!Wait(waitUs))
            return false;
    }
}

BlockReader::Fill BlockReader::FillSample(uint8_t* buffer, size_t capacity, int64_t pictureTime,
                                          uint64_t missIntervalUs)
{
    // One lock for the whole sample: the format and the picture may change
    // (a new connection) and the view may close (Stop) meanwhile.
    std::lock_guard<std::mutex> guard(m_viewLock);
    const size_t frameBytes = m_format.frameSize;
    if (m_delivery == Delivery::Converted && frameBytes != 0 && capacity >= frameBytes && FillConverted(buffer))
        return {true, frameBytes};
    // A buffer larger than the frame takes it too; the view is never read
    // past its end.
    if (m_delivery == Delivery::BlockType && m_view && frameBytes != 0 && capacity >= frameBytes &&
        sharedvideo::kFrameOffset + uint64_t{frameBytes} <= m_view.length()) {
        const uint8_t* block = m_view.data();
        const SharedFrameRecord* record = sharedvideo::FrameRecordOf(block);
        if (!sharedvideo::HasFrameRecord(*record)) {
            // An older writer: whatever the frame area holds, as always.
            if (LiveFormatIs(block, m_format)) {
                CopyFrame(buffer, block + sharedvideo::kFrameOffset, frameBytes);
                return {true, frameBytes};
            }
        } else {
            uint32_t sequence = 0;
            if (m_copier.Copy(block, m_format, buffer, frameBytes, m_interrupt.get(), &sequence) == CopyResult::Whole) {
                m_follower.Copied(record, sequence);
                return {true, frameBytes};
            }
            // Never a frame known to be torn: the fallback picture.
        }
    }
    // No frame given, whatever the reason (torn, another format, a frame
    // larger than the view, too small a buffer): the next sample waits for a
    // frame newer than the block's, or the repeat. Without this the follower
    // takes the frame it could not give for a new one and the client gets
    // fallback pictures as fast as it asks, until the writer's next frame it
    // can take (a thousand a second seen while a writer of larger frames
    // failed to start).
    if (m_view) {
        const SharedFrameRecord* record = sharedvideo::FrameRecordOf(m_view.data());
        if (sharedvideo::HasFrameRecord(*record))
            m_follower.Missed(record, missIntervalUs);
    }
    const size_t bytes = frameBytes != 0 ? std::min(capacity, frameBytes) : capacity;
    DrawFallback(buffer, bytes, pictureTime);
    return {false, bytes};
}

// The frame the block holds, whole, into the private copy, then converted
// into the sample: a torn frame is never converted. A block whose format
// changed still serves the client while its frames can be converted.
bool BlockReader::FillConverted(uint8_t* buffer)
{
    if (!m_view)
        return false;
    const uint8_t* block = m_view.data();
    SharedVideoHeader live;
    std::memcpy(&live, block, sizeof live);
    if (!IsStreamableHeader(live))
        return false;
    const FrameFormat source = FormatOfHeader(live);
    const size_t sourceBytes = source.frameSize;
    if (sharedvideo::kFrameOffset + uint64_t{sourceBytes} > m_view.length() || !PrepareConversion(source))
        return false;
    const SharedFrameRecord* record = sharedvideo::FrameRecordOf(block);
    if (!sharedvideo::HasFrameRecord(*record)) {
        std::memcpy(m_frameCopy.data(), block + sharedvideo::kFrameOffset, sourceBytes);
    } else {
        uint32_t sequence = 0;
        if (m_copier.Copy(block, source, m_frameCopy.data(), sourceBytes, m_interrupt.get(), &sequence) !=
            CopyResult::Whole)
            return false;
        m_follower.Copied(record, sequence);
    }
    m_converter.Convert(m_frameCopy.data(), buffer);
    return true;
}

// Allocates only when the block's format or the client's changes.
bool BlockReader::PrepareConversion(const FrameFormat& source)
{
    if (!m_converter.Prepare(source, m_format))
        return false;
    if (m_frameCopy.size() < source.frameSize) {
        try {
            m_frameCopy.resize(source.frameSize);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

void BlockReader::DrawFallback(uint8_t* buffer, size_t bytes, int64_t pictureTime)
{
    std::memset(buffer, 0, bytes);
    if (!m_picture || !m_colour)
        return;
    m_picture->MoveTo(pictureTime);
    m_picture->Draw(buffer, bytes, m_colour->pixel, m_colour->pixelSize);
}

uint64_t BlockReader::NextFixedDelayUs(uint64_t intervalUs)
{
    return m_pacer.Advance(intervalUs, m_clock());
}

bool BlockReader::Wait(uint64_t us)
{
    return m_sleeper.Wait(m_interrupt.get(), us);
}

} // namespace blockreader
