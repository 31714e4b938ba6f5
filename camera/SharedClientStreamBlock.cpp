// The pin's side of the shared video block: a brief look at the header for
// format negotiation, and a read-only view held from Run to Stop.
#include "camera/SharedClientStream.h"

#include "camera/ClockMilliseconds.h"

#include "BlockName.h"

#include <cstring>
#include <new>

namespace tamsel {

// A writer that runs without the right to create global objects publishes
// its block in the local namespace, so the global name falls back to it.
ScopedHandle CSharedClientStream::OpenByName(DWORD access)
{
    if (blockName_.empty())
        return ScopedHandle();
    HANDLE handle = OpenFileMappingW(access, FALSE, blockName_.c_str());
    if (!handle) {
        // A suffix of blockName_, so null-terminated.
        if (const auto local = sharedvideo::LocalNameOf(blockName_))
            handle = OpenFileMappingW(access, FALSE, local->data());
    }
    return ScopedHandle(handle);
}

void CSharedClientStream::ApplyHeaderDimensions()
{
    if (header_.width == 0 || header_.height == 0)
        return;
    const int width = header_.width;
    const int height = header_.height;
    width_.store(width);
    height_.store(height);
    if (fallbackPicture_ && (fallbackPicture_->Width() != width || fallbackPicture_->Height() != height)) {
        if (auto *picture = new (std::nothrow) CFallbackPicture(width, height))
            fallbackPicture_.reset(picture);
    }
}

void CSharedClientStream::ReadBlockFormat()
{
    CAutoLock lock(&streamLock_);
    // While streaming the header copy stays as it was at Run.
    if (mapping_ || view_ || blockName_.empty())
        return;
    const ScopedHandle mapping = OpenByName(FILE_MAP_READ);
    if (!mapping)
        return;
    ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    if (view) {
        std::memcpy(&header_, view.data(), sizeof header_);
        ApplyHeaderDimensions();
    }
}

// Read access is all the pin needs: it never writes into the block, and no
// client may corrupt the frame that every other client reads.
void CSharedClientStream::OpenBlock()
{
    {
        CAutoLock lock(&streamLock_);
        if (!mapping_) {
            mapping_ = OpenByName(FILE_MAP_READ);
            if (mapping_)
                view_.map(mapping_.get(), sharedvideo::kFrameOffset + static_cast<uint64_t>(header_.frameSize));
            if (view_) {
                std::memcpy(&header_, view_.data(), sizeof header_);
                ApplyHeaderDimensions();
                // The header now states a larger frame than the view was mapped
                // for (the writer changed it since the last read, or created
                // the block after it): map the view again at the new length.
                const uint64_t needed = sharedvideo::kFrameOffset + static_cast<uint64_t>(header_.frameSize);
                if (needed > view_.length())
                    view_.map(mapping_.get(), needed);
            }
        }
    }
    CAutoLock lock(&streamLock_);
    nextDue_ = ClockMilliseconds();
}

void CSharedClientStream::CloseBlock()
{
    CAutoLock lock(&streamLock_);
    view_.reset();
    mapping_.reset();
}

// Straight into the BSTR: a COM caller gets E_OUTOFMEMORY, never an exception.
HRESULT CSharedClientStream::CopyBlockName(BSTR *name)
{
    CAutoLock lock(&streamLock_);
    *name = nullptr;
    if (blockName_.empty())
        return S_OK;
    *name = SysAllocStringLen(blockName_.data(), static_cast<UINT>(blockName_.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CSharedClientStream::SetBlockName(const wchar_t *name)
{
    if (!name || !*name)
        return E_INVALIDARG;
    {
        CAutoLock lock(&streamLock_);
        if (blockName_ == name)
            return S_OK;
        try {
            blockName_ = name;
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
    }
    ReadBlockFormat();
    return S_OK;
}

bool CSharedClientStream::IsBlockOpen()
{
    CAutoLock lock(&streamLock_);
    return static_cast<bool>(mapping_);
}

bool CSharedClientStream::IsViewMapped()
{
    CAutoLock lock(&streamLock_);
    return static_cast<bool>(view_);
}

SharedVideoHeader CSharedClientStream::HeaderCopy()
{
    CAutoLock lock(&streamLock_);
    return header_;
}

bool CSharedClientStream::BlockFormat(SharedVideoHeader *header)
{
    CAutoLock lock(&streamLock_);
    *header = header_;
    return header->frameSize != 0;
}

} // namespace tamsel
