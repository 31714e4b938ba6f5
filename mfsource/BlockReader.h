// The source's side of the shared video block: a header snapshot for the
// offered formats, and a read-only view held from Start to Stop.
#pragma once

#include "shared/BlockHandles.h"
#include "shared/SharedVideoHeader.h"

#include <optional>
#include <string>

namespace veltmf {

class BlockReader
{
public:
    // The header as the block holds it now, without keeping the block open;
    // nothing when there is no block or it is too short to hold a header.
    static std::optional<SharedVideoHeader> ReadHeader(const std::wstring& name);

    // Opens the block for streaming with a view of the header and the frame
    // `expected` states; without a block (or a view) CopyFrameOut copies nothing.
    void Open(const std::wstring& name, const SharedVideoHeader& expected);
    void Close();
    bool IsOpen() const { return static_cast<bool>(m_view); }

    // Copies the block's current frame into a sample buffer of `size` bytes.
    // False, with nothing copied, when the buffer is not the size of the
    // frame, when the writer has since published another format, or when
    // the view does not hold the whole frame. This is the one place a frame
    // leaves the block.
    // With the writer's frame record, only a whole frame is copied: a copy a
    // write overlapped is taken again while the writer makes progress; a
    // sequence standing on one odd value for 500 ms (a writer stopped mid-
    // frame) is refused.
    bool CopyFrameOut(BYTE* buffer, DWORD size) const;

private:
    bool LiveFormatUnchanged() const;

    sharedvideo::ScopedHandle m_mapping;
    sharedvideo::ScopedView m_view;
    SharedVideoHeader m_expected{};
    static constexpr uint32_t kWholeFrameBudgetUs = 500000;
    // The odd sequence of a writer that stopped mid-frame, once found.
    mutable bool m_haveStuckSequence = false;
    mutable uint32_t m_stuckSequence = 0;
};

} // namespace veltmf
