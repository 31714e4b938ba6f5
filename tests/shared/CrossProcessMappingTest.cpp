// Proves the test platform: tests are Windows programs, and a named mapping
// created here is seen by a child process of ours.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring SiblingProgram(const wchar_t* name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    // The + 1 keeps the trailing separator, so the name can be appended directly. Without any
    // separator, npos + 1 wraps to 0 and the bare name is returned.
    dir.resize(dir.find_last_of(L"\\/") + 1);
    return dir + name;
}

TEST(CrossProcessMapping, ChildWritesIntoOurNamedMapping)
{
    // The process id keeps test runs going on at the same time out of each other's mapping.
    const std::wstring name = L"VeltTestMapping" + std::to_wstring(GetCurrentProcessId());
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
    ASSERT_NE(mapping, nullptr);
    // Volatile because another process changes the value, so the final check has to read memory
    // again.
    auto* view = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    *view = 0;

    // Held in a non-const string because CreateProcessW may modify the command line buffer it is
    // given.
    std::wstring command = L"\"" + SiblingProgram(L"mapping_child.exe") + L"\" " + name + L" 424242";
    STARTUPINFOW si{sizeof si};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // Starts as a failure, so an exit code that can't be read doesn't pass for success.
    DWORD exitCode = 1;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(*view, 424242);
    UnmapViewOfFile(const_cast<LONG*>(view));
    CloseHandle(mapping);
}

} // namespace
