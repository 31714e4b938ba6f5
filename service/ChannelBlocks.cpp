#include "service/ChannelBlocks.h"

#include "camera/ChannelTable.h"
#include "service/BlockSecurity.h"
#include "service/BlockService.h"

namespace veltblocks {

namespace {

void Report(const HeldBlock& block)
{
    std::wstring line = L"VeltBlocks: \"" + block.name + L"\" ";
    switch (block.state) {
    case BlockState::Created:
        line += L"created.";
        break;
    case BlockState::Existing:
        line += L"existed already (made by a writer): held with the writer's size and security.";
        break;
    case BlockState::Failed:
        line += L"could not be created, error " + std::to_wstring(block.error) + L".";
        break;
    }
    line += L"\n";
    OutputDebugStringW(line.c_str());
}

} // namespace

ChannelBlocks::ChannelBlocks()
{
    BlockSecurity security;
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        HeldBlock& block = m_blocks[i];
        block.name = tamsel::kChannels[i].defaultBlockName;
        if (!security) {
            // Never fall back to the default descriptor: it would shut out
            // the users whose feeders and cameras the block is for.
            block.error = GetLastError();
            Report(block);
            continue;
        }
        // Pagefile-backed and committed: every page starts as demand-zero,
        // so the header reads zero (no format published) and an untouched
        // frame area takes no memory.
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, security.Attributes(), PAGE_READWRITE | SEC_COMMIT,
                                            static_cast<DWORD>(kBlockBytes >> 32), static_cast<DWORD>(kBlockBytes),
                                            block.name.c_str());
        const DWORD error = GetLastError();
        if (!mapping) {
            block.error = error;
        } else {
            block.mapping.reset(mapping);
            block.state = error == ERROR_ALREADY_EXISTS ? BlockState::Existing : BlockState::Created;
        }
        Report(block);
    }
}

int ChannelBlocks::HeldCount() const
{
    int held = 0;
    for (const HeldBlock& block : m_blocks)
        held += block.state != BlockState::Failed ? 1 : 0;
    return held;
}

} // namespace veltblocks
