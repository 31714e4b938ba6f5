// The pin's side of the shared video block: a brief look at the header for
// format negotiation, and a read-only view held from Run to Stop.
#include "camera/SharedClientStream.h"

#include "camera/ClockMilliseconds.h"

#include <cstring>
#include <new>

namespace tamsel {

namespace {

constexpr wchar_t kGlobalPrefix[] = L"Global\\";
constexpr size_t kGlobalPrefixLength = 7;

} // namespace

// A writer that runs without the right to create global objects publishes
// its block in the local namespace, so the global name falls back to it.
HRESULT CSharedClientStream::OpenByName(DWORD access, HANDLE *mapping)
{
    *mapping = nullptr;
    if (blockName_.empty())
        return E_FAIL;
    HANDLE handle = OpenFileMappingW(access, FALSE, blockName_.c_str());
    if (!handle && blockName_.compare(0, kGlobalPrefixLength, kGlobalPrefix) == 0)
        handle = OpenFileMappingW(access, FALSE, blockName_.c_str() + kGlobalPrefixLength);
    *mapping = handle;
    return handle ? S_OK : E_FAIL;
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
    HANDLE mapping = nullptr;
    if (FAILED(OpenByName(FILE_MAP_READ, &mapping)))
        return;
    if (const void *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sharedvideo::kFormatViewSize)) {
        std::memcpy(&header_, view, sizeof header_);
        UnmapViewOfFile(view);
        ApplyHeaderDimensions();
    }
    CloseHandle(mapping);
}

// Read access is all the pin needs: it never writes into the block, and no
// client may corrupt the frame that every other client reads.
void CSharedClientStream::OpenBlock()
{
    {
        CAutoLock lock(&streamLock_);
        if (!mapping_ && SUCCEEDED(OpenByName(FILE_MAP_READ, &mapping_))) {
            MapStreamingView(header_.frameSize);
            if (view_) {
                std::memcpy(&header_, view_, sizeof header_);
                ApplyHeaderDimensions();
                // The header now states a larger frame than the view was mapped
                // for (the writer changed it since the last read, or created
                // the block after it): map the view again at the new length.
                if (sharedvideo::kFrameOffset + static_cast<uint64_t>(header_.frameSize) > viewLength_)
                    MapStreamingView(header_.frameSize);
            }
        }
    }
    CAutoLock lock(&streamLock_);
    nextDue_ = ClockMilliseconds();
}

// A view of the header and a frame of frameSize bytes, or none at all when
// the block is shorter than that.
void CSharedClientStream::MapStreamingView(uint32_t frameSize)
{
    if (view_) {
        UnmapViewOfFile(view_);
        view_ = nullptr;
        viewLength_ = 0;
    }
    const uint64_t length = sharedvideo::kFrameOffset + static_cast<uint64_t>(frameSize);
    const bool fitsAddressSpace = sizeof(SIZE_T) >= sizeof(uint64_t) || (length >> 32) == 0;
    if (!fitsAddressSpace)
        return;
    view_ = static_cast<const BYTE *>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(length)));
    if (view_)
        viewLength_ = length;
}

void CSharedClientStream::CloseBlock()
{
    CAutoLock lock(&streamLock_);
    if (view_) {
        UnmapViewOfFile(view_);
        view_ = nullptr;
        viewLength_ = 0;
    }
    if (mapping_) {
        CloseHandle(mapping_);
        mapping_ = nullptr;
    }
}

std::wstring CSharedClientStream::BlockName()
{
    CAutoLock lock(&streamLock_);
    return blockName_;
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
    return mapping_ != nullptr;
}

bool CSharedClientStream::IsViewMapped()
{
    CAutoLock lock(&streamLock_);
    return view_ != nullptr;
}

SharedVideoHeader CSharedClientStream::HeaderCopy()
{
    CAutoLock lock(&streamLock_);
    return header_;
}

bool CSharedClientStream::BlockMode()
{
    CAutoLock lock(&streamLock_);
    return header_.frameSize != 0;
}

} // namespace tamsel
