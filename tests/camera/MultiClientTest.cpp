// Several client processes capture the same channel at once.
#include "tests/camera/CaptureGraph.h"
#include "tests/camera/TestWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tamseltest;

namespace {

// Publishes one frame in a named block and starts four capture_client processes on it, each of
// which must exit with code 0.
TEST(CameraMultiClient, FourProcessesReceiveTheWritersFrame)
{
    const std::wstring name = UniqueBlockName(L"multi");
    const uint32_t size = 320 * 240 * 2;
    TestWriter writer(name, 48 + size);
    ASSERT_TRUE(writer.Ok());
    writer.Publish(kYuy2, size, 320, 240, 16);
    writer.WritePattern(size, 77);

    const std::wstring module = ProgramFolder() + TAMSEL_MODULES_RELATIVE L"\\ch2\\Tamsel.dll";
    std::vector<PROCESS_INFORMATION> clients;
    for (int i = 0; i < 4; ++i) {
        // CreateProcessW may write to its command line, so a modifiable string is needed.
        std::wstring command = L"\"" + ProgramFolder() + L"capture_client.exe\" \"" + module + L"\" 2 " + name + L" 10";
        STARTUPINFOW si{sizeof si};
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        clients.push_back(pi);
    }
    // Waiting starts only once all four are running, so that they can overlap.
    for (PROCESS_INFORMATION& pi : clients) {
        EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
        // Starts at a failing value, so an exit code that cannot be read does not pass.
        DWORD code = 99;
        GetExitCodeProcess(pi.hProcess, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

} // namespace
