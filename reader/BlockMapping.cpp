/*
 * Opens a named file mapping for reading and copies out its header through a short-lived view.
 */
#include "reader/BlockMapping.h"

#include "shared/BlockName.h"

#include <cstring>

namespace blockreader {

sharedvideo::ScopedHandle OpenBlockMapping(const std::wstring& name)
{
    if (name.empty())
        return sharedvideo::ScopedHandle();
    HANDLE handle = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
    // A name for which LocalNameOf gives nothing is tried just once, and the result is then an
    // empty handle.
    if (!handle) {
        // A suffix of `name`, so null-terminated.
        if (const auto local = sharedvideo::LocalNameOf(name))
            handle = OpenFileMappingW(FILE_MAP_READ, FALSE, local->data());
    }
    return sharedvideo::ScopedHandle(handle);
}

std::optional<SharedVideoHeader> ReadHeaderSnapshot(const std::wstring& name)
{
    const sharedvideo::ScopedHandle mapping = OpenBlockMapping(name);
    if (!mapping)
        return std::nullopt;
    sharedvideo::ScopedView view;
    view.map(mapping.get(), sharedvideo::kFormatViewSize);
    if (!view)
        return std::nullopt;
    // Copied out because the view and mapping are released on return; later writes to the block
    // don't reach it.
    SharedVideoHeader header;
    std::memcpy(&header, view.data(), sizeof header);
    return header;
}

} // namespace blockreader
