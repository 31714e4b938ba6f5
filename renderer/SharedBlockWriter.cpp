#include "SharedBlockWriter.h"

#include <algorithm>
#include <cstring>

namespace sharedmem {
namespace {

constexpr wchar_t kGlobalPrefix[] = L"Global\\";
constexpr size_t kGlobalPrefixLength = 7;

} // namespace

HANDLE SharedBlockWriter::CreateMapping(const std::wstring &name, uint64_t bytes) const
{
    return m_system.createMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(bytes >> 32),
                                  static_cast<DWORD>(bytes), name.c_str());
}

uint64_t SharedBlockWriter::BlockBytes(uint32_t frameSize)
{
    return std::max<uint64_t>(sharedvideo::kMinBlockSize, sharedvideo::kFrameOffset + uint64_t{frameSize});
}

HRESULT SharedBlockWriter::Open(const std::wstring &name, const SharedVideoHeader &header)
{
    Close();
    if (name.empty())
        return E_INVALIDARG;
    const uint64_t bytes = BlockBytes(header.frameSize);
    if (bytes > SIZE_MAX)
        return E_OUTOFMEMORY;

    std::wstring usedName = name;
    HANDLE mapping = CreateMapping(usedName, bytes);
    // Readers look in the local namespace when the global one fails; we go
    // there only when the global namespace is closed to us, not when the
    // name is taken by something else.
    if (!mapping && GetLastError() == ERROR_ACCESS_DENIED &&
        name.compare(0, kGlobalPrefixLength, kGlobalPrefix) == 0) {
        usedName = name.substr(kGlobalPrefixLength);
        mapping = CreateMapping(usedName, bytes);
    }
    if (!mapping)
        return HRESULT_FROM_WIN32(GetLastError());

    // An existing block keeps its size: mapping the whole length fails (and
    // nothing is written) when it is shorter than this frame needs.
    auto *view = static_cast<uint8_t *>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, static_cast<SIZE_T>(bytes)));
    if (!view) {
        const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        CloseHandle(mapping);
        return FAILED(hr) ? hr : E_FAIL;
    }
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize < bytes) {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }

    std::memset(view + sharedvideo::kFrameOffset, 0, header.frameSize);
    std::memcpy(view, &header, sizeof header);
    m_mapping = mapping;
    m_view = view;
    m_frameSize = header.frameSize;
    m_name = usedName;
    const std::wstring line = usedName == name
                                  ? L"SharedMem server: writing block \"" + usedName + L"\".\n"
                                  : L"SharedMem server: creating \"" + name +
                                        L"\" was refused (access denied); writing block \"" + usedName + L"\".\n";
    m_system.report(line.c_str());
    return S_OK;
}

void SharedBlockWriter::Close()
{
    if (m_view)
        UnmapViewOfFile(m_view);
    if (m_mapping)
        CloseHandle(m_mapping);
    m_view = nullptr;
    m_mapping = nullptr;
    m_frameSize = 0;
    m_name.clear();
}

} // namespace sharedmem
