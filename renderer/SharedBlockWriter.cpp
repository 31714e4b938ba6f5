#include "renderer/SharedBlockWriter.h"

#include "shared/BlockName.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace sharedmem {

HANDLE SharedBlockWriter::CreateMapping(const std::wstring& name, uint64_t bytes) const
{
    return m_system.createMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
                                  static_cast<DWORD>(bytes), name.c_str());
}

uint64_t SharedBlockWriter::BlockBytes(uint32_t frameSize)
{
    return std::max<uint64_t>(sharedvideo::kMinBlockSize, sharedvideo::kFrameOffset + uint64_t{frameSize});
}

HRESULT SharedBlockWriter::Open(const std::wstring& name, const SharedVideoHeader& header, uint32_t intervalUs)
{
    Close();
    if (name.empty())
        return E_INVALIDARG;
    const uint64_t bytes = BlockBytes(header.frameSize);
    if (bytes > SIZE_MAX)
        return E_OUTOFMEMORY;

    std::wstring usedName = name;
    sharedvideo::ScopedHandle mapping(CreateMapping(usedName, bytes));
    bool existed = mapping && GetLastError() == ERROR_ALREADY_EXISTS;
    bool openedGlobal = false;
    // Readers look in the local namespace when the global one fails; we go
    // there only when the global namespace is closed to us, not when the
    // name is taken by something else, and not when a block that someone
    // allowed to exist there (the block service) lets us write into it.
    if (!mapping && GetLastError() == ERROR_ACCESS_DENIED) {
        if (const auto local = sharedvideo::LocalNameOf(name)) {
            mapping.reset(m_system.openMapping(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str()));
            existed = openedGlobal = static_cast<bool>(mapping);
            if (!mapping) {
                usedName = std::wstring(*local);
                mapping.reset(CreateMapping(usedName, bytes));
                existed = mapping && GetLastError() == ERROR_ALREADY_EXISTS;
            }
        }
    }
    if (!mapping)
        return HRESULT_FROM_WIN32(GetLastError());

    // An existing block keeps its size: mapping the whole length fails (and
    // nothing is written) when it is shorter than this frame needs.
    sharedvideo::ScopedWritableView view;
    view.map(mapping.get(), bytes);
    if (!view) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        return FAILED(hr) ? hr : E_FAIL;
    }
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(view.data(), &region, sizeof region) == 0 || region.RegionSize < bytes)
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

    // A block reopened by its writer may be read right now: it is marked as
    // being written before its header and frame change, and stays so until
    // the first frame of the new run is whole. The cleared frame is never
    // published: readers show their fallback picture until a real frame.
    SharedFrameRecord* record = sharedvideo::FrameRecordOf(view.data());
    if (sharedvideo::HasFrameRecord(*record)) {
        sharedvideo::BeginFrameWrite(record);
        sharedvideo::RecordWord(record, offsetof(SharedFrameRecord, intervalUs))
            .store(intervalUs, std::memory_order_relaxed);
    }
    std::memset(view.data() + sharedvideo::kFrameOffset, 0, header.frameSize);
    constexpr std::size_t kRecordBytes = sizeof(SharedFrameRecord);
    std::memcpy(view.data() + kRecordBytes, reinterpret_cast<const uint8_t*>(&header) + kRecordBytes,
                sizeof header - kRecordBytes);
    if (!sharedvideo::HasFrameRecord(*record))
        sharedvideo::StartFrameRecord(record, intervalUs);
    m_statedIntervalUs = intervalUs;
    m_measuredIntervalUs = 0;
    m_smoothedIntervalUs = 0;
    m_published = false;
    m_mapping = std::move(mapping);
    m_view = std::move(view);
    m_frameSize = header.frameSize;
    m_name = usedName;
    m_outlivesWriter = existed;
    const std::wstring refused = L"SharedMem server: creating \"" + name + L"\" was refused (access denied); ";
    const std::wstring line = openedGlobal       ? refused + L"writing the existing block \"" + usedName + L"\".\n"
                              : usedName == name ? L"SharedMem server: writing block \"" + usedName + L"\".\n"
                                                 : refused + L"writing block \"" + usedName + L"\".\n";
    m_system.report(line.c_str());
    return S_OK;
}

uint8_t* SharedBlockWriter::BeginFrame()
{
    if (!m_view)
        return nullptr;
    m_writingSequence = sharedvideo::BeginFrameWrite(sharedvideo::FrameRecordOf(m_view.data()));
    return m_view.data() + sharedvideo::kFrameOffset;
}

void SharedBlockWriter::EndFrame()
{
    if (!m_view)
        return;
    // Without a stated interval, the time between publications, smoothed
    // (an eighth of each new one) so one late frame does not swing it. The
    // record states it only once it moved by more than 2 %, as a common
    // rate where it is one: clients compare the offered rate with the one
    // they connected with, and must find the same value a moment later.
    const uint32_t now = sharedvideo::MicrosecondsNow();
    if (m_published) {
        const int32_t elapsed = sharedvideo::MicrosecondsBetween(m_lastPublishUs, now);
        if (elapsed > 0) {
            const uint32_t sample = static_cast<uint32_t>(elapsed);
            m_smoothedIntervalUs = m_smoothedIntervalUs == 0
                                       ? sample
                                       : static_cast<uint32_t>((int64_t{m_smoothedIntervalUs} * 7 + sample) / 8);
            m_measuredIntervalUs = RestatedIntervalUs(m_measuredIntervalUs, m_smoothedIntervalUs);
        }
    }
    m_lastPublishUs = now;
    m_published = true;
    sharedvideo::EndFrameWrite(sharedvideo::FrameRecordOf(m_view.data()), m_writingSequence, IntervalUs());
}

void SharedBlockWriter::Close()
{
    // Readers compare the live header with the format they connected with,
    // so a running client turns to its fallback picture, and one that starts
    // later offers its own formats, until a writer publishes again.
    if (m_view && m_outlivesWriter)
        InterlockedExchange(reinterpret_cast<volatile LONG*>(m_view.data() + offsetof(SharedVideoHeader, frameSize)),
                            0);
    m_outlivesWriter = false;
    m_view.reset();
    m_mapping.reset();
    m_frameSize = 0;
    m_name.clear();
    m_statedIntervalUs = 0;
    m_measuredIntervalUs = 0;
    m_smoothedIntervalUs = 0;
    m_published = false;
}

uint32_t SharedBlockWriter::RestatedIntervalUs(uint32_t statedUs, uint32_t smoothedUs)
{
    const int64_t drift = std::abs(int64_t{smoothedUs} - statedUs);
    if (statedUs != 0 && drift * 50 <= statedUs)
        return statedUs;
    return StableIntervalUs(smoothedUs);
}

uint32_t SharedBlockWriter::StableIntervalUs(uint32_t measuredUs)
{
    // 60, 59.94, 50, 30, 29.97, 25, 24, 23.976, 20, 15, 12.5, 10 and 5 frames a second.
    static const uint32_t kCommon[] = {16667, 16683, 20000, 33333, 33367,  40000, 41667,
                                       41708, 50000, 66667, 80000, 100000, 200000};
    uint32_t best = 0;
    int64_t bestDistance = 0;
    for (uint32_t common : kCommon) {
        const int64_t distance = std::abs(int64_t{common} - measuredUs);
        if (distance * 100 <= common && (best == 0 || distance < bestDistance)) {
            best = common;
            bestDistance = distance;
        }
    }
    // Elsewhere, whole tenths of a millisecond.
    return best ? best : (measuredUs + 50) / 100 * 100;
}

} // namespace sharedmem
