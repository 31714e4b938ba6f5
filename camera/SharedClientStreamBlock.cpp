// The pin's side of the shared video block: a brief look at the header for
// format negotiation, and a read-only view held from Run to Stop.
#include "camera/SharedClientStream.h"

#include "camera/ClockMilliseconds.h"

#include "shared/BlockName.h"

#include <cstring>
#include <new>

namespace tamsel {

// A writer that runs without the right to create global objects publishes
// its block in the local namespace, so the global name falls back to it.
ScopedHandle CSharedClientStream::OpenByName(DWORD access)
{
    if (m_blockName.empty())
        return ScopedHandle();
    HANDLE handle = OpenFileMappingW(access, FALSE, m_blockName.c_str());
    if (!handle) {
        // A suffix of m_blockName, so null-terminated.
        if (const auto local = sharedvideo::LocalNameOf(m_blockName))
            handle = OpenFileMappingW(access, FALSE, local->data());
    }
    return ScopedHandle(handle);
}

void CSharedClientStream::ApplyHeaderDimensions()
{
    if (m_header.width == 0 || m_header.height == 0)
        return;
    const int width = m_header.width;
    const int height = m_header.height;
    m_width.store(width);
    m_height.store(height);
    if (m_fallbackPicture && (m_fallbackPicture->Width() != width || m_fallbackPicture->Height() != height)) {
        if (auto* picture = new (std::nothrow) CFallbackPicture(width, height))
            m_fallbackPicture.reset(picture);
    }
}

void CSharedClientStream::ReadBlockFormat()
{
    CAutoLock lock(&m_streamLock);
    // While streaming the header copy stays as it was at Run.
    if (m_mapping || m_view || m_blockName.empty())
        return;
    const ScopedHandle mapping = OpenByName(FILE_MAP_READ);
    if (!mapping)
        return;
    ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    if (view) {
        std::memcpy(&m_header, view.data(), sizeof m_header);
        ApplyHeaderDimensions();
    }
}

// Read access is all the pin needs: it never writes into the block, and no
// client may corrupt the frame that every other client reads.
void CSharedClientStream::OpenBlock()
{
    {
        CAutoLock lock(&m_streamLock);
        if (!m_mapping) {
            m_mapping = OpenByName(FILE_MAP_READ);
            if (m_mapping)
                m_view.map(m_mapping.get(), sharedvideo::kFrameOffset + static_cast<uint64_t>(m_header.frameSize));
            if (m_view) {
                std::memcpy(&m_header, m_view.data(), sizeof m_header);
                ApplyHeaderDimensions();
                // The header now states a larger frame than the view was mapped
                // for (the writer changed it since the last read, or created
                // the block after it): map the view again at the new length.
                const uint64_t needed = sharedvideo::kFrameOffset + static_cast<uint64_t>(m_header.frameSize);
                if (needed > m_view.length())
                    m_view.map(m_mapping.get(), needed);
            }
        }
    }
    CAutoLock lock(&m_streamLock);
    m_nextDue = ClockMilliseconds();
}

void CSharedClientStream::CloseBlock()
{
    CAutoLock lock(&m_streamLock);
    m_view.reset();
    m_mapping.reset();
}

// Straight into the BSTR: a COM caller gets E_OUTOFMEMORY, never an exception.
HRESULT CSharedClientStream::CopyBlockName(BSTR* name)
{
    CAutoLock lock(&m_streamLock);
    *name = nullptr;
    if (m_blockName.empty())
        return S_OK;
    *name = SysAllocStringLen(m_blockName.data(), static_cast<UINT>(m_blockName.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSharedClientStream::SetBlockName(const wchar_t* name)
{
    if (!name || !*name)
        return E_INVALIDARG;
    {
        CAutoLock lock(&m_streamLock);
        if (m_blockName == name)
            return S_OK;
        try {
            m_blockName = name;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    ReadBlockFormat();
    return S_OK;
}

bool CSharedClientStream::IsBlockOpen()
{
    CAutoLock lock(&m_streamLock);
    return static_cast<bool>(m_mapping);
}

bool CSharedClientStream::IsViewMapped()
{
    CAutoLock lock(&m_streamLock);
    return static_cast<bool>(m_view);
}

SharedVideoHeader CSharedClientStream::HeaderCopy()
{
    CAutoLock lock(&m_streamLock);
    return m_header;
}

bool CSharedClientStream::BlockFormat(SharedVideoHeader* header)
{
    CAutoLock lock(&m_streamLock);
    *header = m_header;
    return header->frameSize != 0;
}

} // namespace tamsel
