// Finding a block by its name: read-only, with the local namespace as the
// second place of a "Global\" name, and a brief look at its header.
#pragma once

#include "shared/BlockHandles.h"
#include "shared/SharedVideoHeader.h"

#include <optional>
#include <string>

namespace blockreader {

// A writer without the right to create global objects publishes its block
// in the session's local namespace, so a global name falls back to it.
// Read access only: a reader never writes into the block, and no client may
// corrupt the frame every other client reads.
sharedvideo::ScopedHandle OpenBlockMapping(const std::wstring& name);

// The header as the block holds it now, without keeping the block open;
// nothing when there is no block or it is too short to hold a header.
std::optional<SharedVideoHeader> ReadHeaderSnapshot(const std::wstring& name);

} // namespace blockreader
