// VeltBlocks: the block service. Started by the service control manager it
// holds the eight channels' global blocks; from a command line it installs
// or removes itself (the setup program does this, as administrator).
//
//   VeltBlocks --install     register (automatic start) and start the service
//   VeltBlocks --uninstall   stop and delete it
//
// Exit codes: 0 done, 1 the system refused (the message says which step),
// 2 bad arguments or not started by the service control manager. A program
// without a console of its own (GUI subsystem), so that neither the setup
// program nor the service control manager opens a console window for it; its
// messages go where its caller redirects them.
#include "service/BlockServiceRun.h"
#include "service/ServiceSetup.h"

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int Usage(const wchar_t* problem)
{
    std::fwprintf(stderr, L"VeltBlocks: %ls\nusage: VeltBlocks --install | --uninstall\n", problem);
    return 2;
}

int Outcome(const wchar_t* done, DWORD error, const std::wstring& step)
{
    if (error == ERROR_SUCCESS) {
        std::wprintf(L"VeltBlocks: %ls\n", done);
        return 0;
    }
    std::fwprintf(stderr, L"VeltBlocks: %ls failed (error %lu)\n", step.c_str(), error);
    return 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 1) {
        if (veltblocks::RunAsService())
            return 0;
        return Usage(L"this is a service: the service control manager starts it");
    }
    if (argc != 2)
        return Usage(L"one option expected");
    std::wstring step;
    if (std::wcscmp(argv[1], L"--install") == 0)
        return Outcome(L"service installed and running", veltblocks::InstallAndStart(&step), step);
    if (std::wcscmp(argv[1], L"--uninstall") == 0)
        return Outcome(L"service stopped and deleted", veltblocks::StopAndDelete(&step), step);
    return Usage(L"unknown option");
}
