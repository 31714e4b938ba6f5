// Removing the block service, as the uninstaller does: it stops, the service
// is deleted, and its blocks are gone with it (no writer or reader holds one
// by now). Removing it again is nothing to do.
#include "tests/service/ServiceProgram.h"

#include "camera/ChannelTable.h"

#include <gtest/gtest.h>

namespace {

using servicetest::RunServiceProgram;

bool ServiceExists()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceW(manager, L"VeltBlocks", SERVICE_QUERY_STATUS);
    if (service)
        CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

TEST(ServiceRemoval, StopsDeletesAndFreesTheBlocks)
{
    ASSERT_TRUE(ServiceExists()) << "installed by the suite's first step";
    ASSERT_EQ(RunServiceProgram(L"--uninstall"), 0);
    EXPECT_FALSE(ServiceExists());
    for (const tamsel::ChannelInfo& channel : tamsel::kChannels) {
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, channel.defaultBlockName);
        EXPECT_EQ(mapping, nullptr) << "channel " << channel.channel << "'s block outlived the service";
        if (mapping)
            CloseHandle(mapping);
    }
    EXPECT_EQ(RunServiceProgram(L"--uninstall"), 0) << "nothing left to remove";
}

} // namespace
