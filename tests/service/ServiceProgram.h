// Runs the built block service program with one option and waits for it;
// its exit code, or -1 when it could not be started.
#pragma once

#include <windows.h>

#include <string>

namespace servicetest {

inline int RunServiceProgram(const wchar_t* option)
{
    std::wstring commandLine = L"\"" + std::wstring(VELTBLOCKS_PATH) + L"\" " + option;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

} // namespace servicetest
