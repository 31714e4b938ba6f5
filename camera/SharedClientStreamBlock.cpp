// The pin's side of the shared video block: a brief look at the header for
// format negotiation, and the reader's view from Run until the streaming
// thread has stopped.
#include "camera/SharedClientStream.h"

#include "reader/BlockMapping.h"

#include <new>

namespace tamsel {

void CSharedClientStream::AdoptHeader(const SharedVideoHeader& header)
{
    m_header = header;
    if (header.width == 0 || header.height == 0)
        return;
    m_width.store(header.width);
    m_height.store(header.height);
}

// Under the stream lock, with the name as it stands (no copy: a look at the
// block allocates nothing of ours, so an out-of-memory condition cannot
// leave it half done).
void CSharedClientStream::ReadBlockFormat()
{
    CAutoLock lock(&m_streamLock);
    // While streaming the header copy stays as it was at Run.
    if (m_streaming || m_blockName.empty())
        return;
    if (const auto header = blockreader::ReadHeaderSnapshot(m_blockName))
        AdoptHeader(*header);
}

// At Run: the reader maps the block for the connected format. The header the
// block holds now becomes the copy later offers are made from; frames reach
// the client only while the block states the connected format.
void CSharedClientStream::OpenBlock()
{
    CAutoLock lock(&m_streamLock);
    if (m_streaming)
        return;
    m_streaming = true;
    if (const auto live = m_reader.Open(m_blockName))
        AdoptHeader(*live);
}

void CSharedClientStream::CloseBlock()
{
    m_reader.Close();
    CAutoLock lock(&m_streamLock);
    m_streaming = false;
}

// The filter calls this under its lock once it is paused, for a connected
// pin, before its samples are let through: the first sample is filled with
// the block open.
HRESULT CSharedClientStream::Run(REFERENCE_TIME start)
{
    m_reader.Resume();
    OpenBlock();
    return CSourceStream::Run(start);
}

// The reader's waits end first, so the streaming thread stops at once; the
// block closes once it has.
HRESULT CSharedClientStream::Inactive()
{
    m_reader.Interrupt();
    const HRESULT hr = CSourceStream::Inactive();
    CloseBlock();
    m_reader.Resume();
    return hr;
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
