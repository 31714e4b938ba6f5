#include "tools/regdiff/RegExport.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace regdiff {

namespace {

constexpr wchar_t kClasses[] = L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\DeviceClasses\\";
constexpr wchar_t kProfile[] = L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\System";

// Lines that start with one of these are Wine's. A prefix ending in "]" names
// one key (its key line and its values); one ending in "\" a whole subtree.
const std::wstring kNoisePrefixes[] = {
    // Rewritten whenever the desktop process starts or ends: the display
    // adapter's keys (a new GUID each start) and the desktop's parameters.
    L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\",
    L"[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters",
    // A session's volatile keys, gone with its wineserver and made again
    // only once a desktop starts: the video device map, the current hardware
    // profile's video keys, the display adapter and monitor interfaces, the
    // service manager's session counter, and the names of the display
    // adapter and monitor classes.
    L"[HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO]",
    L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video]",
    std::wstring(kProfile) + L"]",
    std::wstring(kProfile) + L"\\CurrentControlSet]",
    std::wstring(kProfile) + L"\\CurrentControlSet\\Control]",
    std::wstring(kProfile) + L"\\CurrentControlSet\\Control\\Video",
    std::wstring(kClasses) + L"{1CA05180-A699-450A-9A0C-DE4FBE3DDD89}",
    std::wstring(kClasses) + L"{5B45201D-F2F2-4F3B-85BB-30FF1F953599}",
    std::wstring(kClasses) + L"{E6F07B5F-EE97-4A90-B076-33F57BF4EAA7}",
    L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\ServiceCurrent]",
    L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}]\t@=",
    L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318}]\t@=",
};

// The time stamps of Wine's device entries, wherever they are.
constexpr wchar_t kNoiseValue[] = L"\t\"DriverDateData\"=";

bool StartsWith(const std::wstring& text, const std::wstring& start)
{
    return text.compare(0, start.size(), start) == 0;
}

bool IsHeader(const std::wstring& line)
{
    return StartsWith(line, L"Windows Registry Editor") || StartsWith(line, L"REGEDIT");
}

} // namespace

bool IsWineNoise(const std::wstring& line)
{
    if (line.find(kNoiseValue) != std::wstring::npos)
        return true;
    return std::any_of(std::begin(kNoisePrefixes), std::end(kNoisePrefixes),
                       [&](const std::wstring& prefix) { return StartsWith(line, prefix); });
}

std::vector<std::wstring> FlattenExport(const std::wstring& exportText)
{
    std::vector<std::wstring> lines;
    std::wistringstream in(exportText);
    std::wstring line, key, held;
    bool holding = false;
    while (std::getline(in, line)) {
        line.erase(std::remove(line.begin(), line.end(), L'\r'), line.end());
        if (IsHeader(line))
            continue;
        if (!line.empty() && line[0] == L'[') {
            key = line;
            lines.push_back(key);
            continue;
        }
        if (line.empty())
            continue;
        // A long hex value goes on in indented lines, each but the last
        // ending in "\": joined without the indent.
        if (holding) {
            const size_t start = line.find_first_not_of(L' ');
            line = held + (start == std::wstring::npos ? std::wstring() : line.substr(start));
        }
        if (line.back() == L'\\') {
            held = line.substr(0, line.size() - 1);
            holding = true;
            continue;
        }
        holding = false;
        held.clear();
        lines.push_back(key + L"\t" + line);
    }
    lines.erase(std::remove_if(lines.begin(), lines.end(), IsWineNoise), lines.end());
    std::sort(lines.begin(), lines.end());
    return lines;
}

Differences Compare(const std::vector<std::wstring>& before, const std::vector<std::wstring>& after)
{
    Differences differences;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(differences.added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(differences.removed));
    return differences;
}

} // namespace regdiff
