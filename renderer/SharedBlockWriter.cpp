#include "renderer/SharedBlockWriter.h"

#include "shared/BlockName.h"

#include <algorithm>
#include <cstddef>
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

    // A block reopened by its writer may be read right now: its cleared frame
    // is marked as being written until the new header and frame are in place.
    SharedFrameRecord* record = sharedvideo::FrameRecordOf(view.data());
    const bool hadRecord = sharedvideo::HasFrameRecord(*record);
    const uint32_t odd = hadRecord ? sharedvideo::BeginFrameWrite(record) : 0;
    std::memset(view.data() + sharedvideo::kFrameOffset, 0, header.frameSize);
    constexpr std::size_t kRecordBytes = sizeof(SharedFrameRecord);
    std::memcpy(view.data() + kRecordBytes, reinterpret_cast<const uint8_t*>(&header) + kRecordBytes,
                sizeof header - kRecordBytes);
    if (hadRecord)
        sharedvideo::EndFrameWrite(record, odd, intervalUs);
    else
        sharedvideo::StartFrameRecord(record, intervalUs);
    m_statedIntervalUs = intervalUs;
    m_measuredIntervalUs = 0;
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
    // (an eighth of each new one) so one late frame does not swing it.
    const uint32_t now = sharedvideo::MicrosecondsNow();
    if (m_published) {
        const int32_t elapsed = sharedvideo::MicrosecondsBetween(m_lastPublishUs, now);
        if (elapsed > 0) {
            const uint32_t sample = static_cast<uint32_t>(elapsed);
            m_measuredIntervalUs = m_measuredIntervalUs == 0
                                       ? sample
                                       : static_cast<uint32_t>((int64_t{m_measuredIntervalUs} * 7 + sample) / 8);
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
    m_published = false;
}

} // namespace sharedmem
