// Registry exports (regedit /E) compared value by value: what an install
// left behind after its uninstall. Each export becomes one line per key
// ("[key]") and one per value ("[key]<TAB>value"), continuation lines of long
// hex values joined, Wine's own noise left out, sorted.
#pragma once

#include <string>
#include <vector>

namespace regdiff {

// The export's lines as above, sorted, Wine's noise left out.
std::vector<std::wstring> FlattenExport(const std::wstring& exportText);

// Whether a flattened line is one Wine itself rewrites whenever its desktop
// process or its session starts or ends.
bool IsWineNoise(const std::wstring& line);

struct Differences
{
    std::vector<std::wstring> added;   // only after, in order
    std::vector<std::wstring> removed; // only before, in order
};

// What differs between two flattened exports (each sorted; a line present
// twice in one and once in the other counts once).
Differences Compare(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after);

} // namespace regdiff
