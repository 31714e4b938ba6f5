#include "mfsource/BlockReader.h"

#include "shared/BlockName.h"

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
    std::memcpy(buffer, m_view.data() + sharedvideo::kFrameOffset, size);
    return true;
}

} // namespace veltmf
