// regdiff: what differs between two registry exports (regedit /E, UTF-16 or
// UTF-8), value by value with its key, Wine's own noise left out
// (RegExport.h). Prints "+ " lines (only after) and "- " lines (only before).
//
//   regdiff BEFORE.reg AFTER.reg
//
// Exits 0 when the two are the same, 1 when they differ, 2 for a usage
// error or a file it cannot read.
#include "shared/TextLines.h"
#include "tools/regdiff/RegExport.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSame = 0, kDiffer = 1, kUsage = 2;

bool ReadBytes(const wchar_t* path, std::string& bytes)
{
    if (sharedvideo::ReadWholeFile(path, bytes))
        return true;
    std::fprintf(stderr, "regdiff: cannot read %ls\n", path);
    return false;
}

// regedit writes UTF-16 with its byte-order mark; anything else is read as UTF-8.
std::wstring Decode(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

void PrintLine(const char* mark, const std::wstring& line)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(length, '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), utf8.data(), length, nullptr, nullptr);
    std::printf("%s%s\n", mark, utf8.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: regdiff BEFORE.reg AFTER.reg\n");
        return kUsage;
    }
    std::string before, after;
    if (!ReadBytes(argv[1], before) || !ReadBytes(argv[2], after))
        return kUsage;
    const regdiff::Differences differences =
        regdiff::Compare(regdiff::FlattenExport(Decode(before)), regdiff::FlattenExport(Decode(after)));
    for (const std::wstring& line : differences.added)
        PrintLine("+ ", line);
    for (const std::wstring& line : differences.removed)
        PrintLine("- ", line);
    return differences.added.empty() && differences.removed.empty() ? kSame : kDiffer;
}
