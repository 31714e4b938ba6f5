// Block names and the two namespaces of kernel objects. A writer that may not
// create objects in the global namespace publishes its block under the same
// name in the session's local namespace, so a "Global\" name has a local
// second place: the writer creates there when refused, readers look there
// when the global name is not found.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sharedvideo {

inline constexpr std::wstring_view kGlobalPrefix = L"Global\\";

// `name` without its "Global\" prefix (the prefix is case-sensitive here), or
// nothing when `name` is not global. The result is a suffix of `name`, so it
// is null-terminated whenever `name` is.
constexpr std::optional<std::wstring_view> LocalNameOf(std::wstring_view name)
{
    if (name.substr(0, kGlobalPrefix.size()) != kGlobalPrefix)
        return std::nullopt;
    return name.substr(kGlobalPrefix.size());
}

} // namespace sharedvideo
