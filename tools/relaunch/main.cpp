// relaunch: whether a script starts a program that ended once more (the
// policies are in Relaunch.h). Exits 3 for "start it again", 0 for "keep
// this end", 2 for a usage error or an unreadable file (the end is kept).
//
//   relaunch launch|client|verdict|avi-mux ATTEMPT EXIT_CODE OUT_FILE ERR_FILE [READ_BACK_FILE]
//
// OUT_FILE and ERR_FILE hold the run's standard output and error (the same
// file when the script kept them together); READ_BACK_FILE, what reading the
// file the run wrote back printed (avi-mux).
#include "shared/TextLines.h"
#include "tools/relaunch/Relaunch.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr int kKeep = 0, kUsage = 2, kAgain = 3;

bool ReadWhole(const wchar_t* path, std::string& text)
{
    if (sharedvideo::ReadWholeFile(path, text))
        return true;
    std::fprintf(stderr, "relaunch: cannot read %ls\n", path);
    return false;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    relaunch::Policy policy;
    std::string name;
    for (const wchar_t* c = argc > 1 ? argv[1] : L""; *c; ++c)
        name.push_back(static_cast<char>(*c));
    if ((argc != 6 && argc != 7) || !relaunch::ParsePolicy(name, policy)) {
        std::fprintf(stderr, "usage: relaunch launch|client|verdict|avi-mux ATTEMPT EXIT_CODE OUT_FILE ERR_FILE "
                             "[READ_BACK_FILE]\n");
        return kUsage;
    }
    relaunch::RunEnd end;
    end.attempt = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    end.exitCode = static_cast<int>(std::wcstol(argv[3], nullptr, 10));
    if (!ReadWhole(argv[4], end.out) || !ReadWhole(argv[5], end.err) ||
        (argc == 7 && !ReadWhole(argv[6], end.readBack)))
        return kUsage;
    return relaunch::StartAgain(policy, end) ? kAgain : kKeep;
}
