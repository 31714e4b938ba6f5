// The eight channels' "Global\" blocks, created (or, when a writer made one
// first, opened) and held until this object goes. A block that exists only
// while held: when the service stops and no writer or reader has it open,
// the system frees it.
#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "shared/BlockHandles.h"

namespace veltblocks {

enum class BlockState
{
    Created,  // ours: full size, header zero, our descriptor
    Existing, // a writer made it first: its size and descriptor, held as they are
    Failed    // the name is taken by another kind of object, or the system refused
};

struct HeldBlock
{
    std::wstring name;
    BlockState state = BlockState::Failed;
    DWORD error = ERROR_SUCCESS; // why it failed
    sharedvideo::ScopedHandle mapping;
};

class ChannelBlocks
{
public:
    // Makes every channel's block; one that fails does not stop the others.
    // Each outcome is reported on the debugger output.
    ChannelBlocks();

    const std::array<HeldBlock, 8>& Blocks() const { return m_blocks; }
    int HeldCount() const;

private:
    std::array<HeldBlock, 8> m_blocks;
};

} // namespace veltblocks
