#include "mfsource/BlockReader.h"

#include "shared/BlockName.h"
#include "shared/FrameRecord.h"

#include <cstring>

namespace veltmf {

namespace {

// A writer without the right to create global objects publishes its block
// in the local namespace, so a global name falls back to it.
sharedvideo::ScopedHandle OpenByName(const std::wstring& name)
{
    if (name.empty())
        return sharedvideo::ScopedHandle();
    HANDLE handle = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    if (!handle) {
        if (const auto local = sharedvideo::LocalNameOf(name))
            handle = OpenFileMappingW(FILE_MAP_READ, FALSE, local->data());
    }
    return sharedvideo::ScopedHandle(handle);
}

bool SameFormat(const SharedVideoHeader& a, const SharedVideoHeader& b)
{
    return IsEqualGUID(a.subtype, b.subtype) && a.frameSize == b.frameSize && a.width == b.width &&
           a.height == b.height && a.bitCount == b.bitCount && a.compression == b.compression;
}

} // namespace

std::optional<SharedVideoHeader> BlockReader::ReadHeader(const std::wstring& name)
{
    const sharedvideo::ScopedHandle mapping = OpenByName(name);
    if (!mapping)
        return std::nullopt;
    sharedvideo::ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    if (!view)
        return std::nullopt;
    SharedVideoHeader header;
    std::memcpy(&header, view.data(), sizeof header);
    return header;
}

// Read access only: the source never writes into the block, and no client
// may corrupt the frame every other client reads.
void BlockReader::Open(const std::wstring& name, const SharedVideoHeader& expected)
{
    Close();
    m_expected = expected;
    m_haveStuckSequence = false;
    m_mapping = OpenByName(name);
    if (m_mapping)
        m_view.map(m_mapping.get(), sharedvideo::kFrameOffset + static_cast<uint64_t>(expected.frameSize));
}

void BlockReader::Close()
{
    m_view.reset();
    m_mapping.reset();
}

bool BlockReader::LiveFormatUnchanged() const
{
    SharedVideoHeader live;
    std::memcpy(&live, m_view.data(), sizeof live);
    return SameFormat(live, m_expected);
}

bool BlockReader::CopyFrameOut(BYTE* buffer, DWORD size) const
{
    if (!m_view || !buffer || size != m_expected.frameSize)
        return false;
    if (sharedvideo::kFrameOffset + static_cast<uint64_t>(size) > m_view.length())
        return false;
    if (!LiveFormatUnchanged())
        return false;
    const uint8_t* block = m_view.data();
    const SharedFrameRecord* record = sharedvideo::FrameRecordOf(block);
    if (!sharedvideo::HasFrameRecord(*record)) {
        // A writer without a frame record: copy as it comes.
        std::memcpy(buffer, block + sharedvideo::kFrameOffset, size);
        return true;
    }
    // A writer that stopped half way through a frame leaves its sequence odd;
    // once that cost the budget, the same odd value gets no second wait.
    const uint32_t sequence = sharedvideo::AcquireSequence(record);
    if (m_haveStuckSequence && sequence == m_stuckSequence)
        return false;
    uint32_t copied = 0;
    if (sharedvideo::CopyWholeFrame(record, block + sharedvideo::kFrameOffset, buffer, size, kWholeFrameBudgetUs,
                                    &copied) == sharedvideo::WholeCopy::Whole) {
        m_haveStuckSequence = false;
        return true;
    }
    // Never a frame known to be torn: the caller shows the fallback picture.
    const uint32_t now = sharedvideo::AcquireSequence(record);
    m_haveStuckSequence = (now & 1u) != 0;
    m_stuckSequence = now;
    return false;
}

} // namespace veltmf
