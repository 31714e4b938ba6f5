// The block service as the setup program leaves it: installed to start with
// the system as Local Service, running, and holding each channel's global
// block at full size, with a zero header and the descriptor that lets
// interactive users read and write and keeps everyone else out. Wine runs
// services but enforces no object security, so the descriptor is read back.
#include "tests/service/ServiceProgram.h"

#include "camera/ChannelTable.h"
#include "shared/BlockHandles.h"
#include "shared/SharedVideoHeader.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using servicetest::RunServiceProgram;
using sharedvideo::ScopedHandle;

constexpr uint64_t kBlockBytes = 48 + 3840ull * 2160 * 4;

// The setup program's step: install, start, and return once it runs.
TEST(ServiceInstall, InstallsAndStarts)
{
    ASSERT_EQ(RunServiceProgram(L"--install"), 0);
}

TEST(ServiceInstall, InstallingAgainKeepsItRunning)
{
    EXPECT_EQ(RunServiceProgram(L"--install"), 0) << "a repair over an installed service";
    ScopedHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, tamsel::kChannels[0].defaultBlockName));
    EXPECT_TRUE(mapping);
}

// What an installed service is and holds (the setup program's tests run
// these against the installed one).
struct ServiceHandleCloser
{
    void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using ScHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, ServiceHandleCloser>;

TEST(InstalledService, RunsAsAnAutomaticLocalServiceOfItsOwn)
{
    ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    ASSERT_TRUE(manager);
    ScHandle service(OpenServiceW(manager.get(), L"VeltBlocks", SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
    ASSERT_TRUE(service);
    DWORD needed = 0;
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    ASSERT_TRUE(QueryServiceConfigW(service.get(), config, needed, &needed));
    EXPECT_EQ(config->dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
    EXPECT_EQ(config->dwStartType, static_cast<DWORD>(SERVICE_AUTO_START));
    EXPECT_STREQ(config->lpServiceStartName, L"NT AUTHORITY\\LocalService");
    EXPECT_NE(std::wstring(config->lpBinaryPathName).find(L"VeltBlocks.exe\""), std::wstring::npos)
        << "a quoted path, so spaces in the install folder are safe";
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_EQ(status.dwControlsAccepted & SERVICE_ACCEPT_STOP, static_cast<DWORD>(SERVICE_ACCEPT_STOP));
}

// SectionBasicInformation of the native API: the section's exact size and
// kind (winternl.h of mingw-w64 does not declare it).
struct SectionBasicInformation
{
    void* base;
    ULONG attributes;
    LARGE_INTEGER size;
};
using NtQuerySectionFn = LONG(WINAPI*)(HANDLE, int, void*, SIZE_T, SIZE_T*);

uint64_t PageSize()
{
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return system.dwPageSize;
}

TEST(InstalledService, HoldsEveryChannelsBlockAtFullSizeWithAZeroHeader)
{
    const auto query = reinterpret_cast<NtQuerySectionFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySection")));
    ASSERT_NE(query, nullptr);
    for (const tamsel::ChannelInfo& channel : tamsel::kChannels) {
        SCOPED_TRACE(::testing::Message() << "channel " << channel.channel);
        ScopedHandle mapping(OpenFileMappingW(FILE_MAP_READ | SECTION_QUERY, FALSE, channel.defaultBlockName));
        ASSERT_TRUE(mapping) << "the block exists under its global name";
        SectionBasicInformation info{};
        ASSERT_EQ(query(mapping.get(), 0, &info, sizeof info, nullptr), 0);
        // The system may round the size up to whole pages.
        EXPECT_GE(static_cast<uint64_t>(info.size.QuadPart), kBlockBytes);
        EXPECT_LT(static_cast<uint64_t>(info.size.QuadPart), kBlockBytes + PageSize());
        EXPECT_EQ(info.attributes & (SEC_FILE | SEC_IMAGE), 0u) << "backed by the paging file";

        sharedvideo::ScopedView view;
        view.map(mapping.get(), kBlockBytes);
        ASSERT_TRUE(view) << "the largest frame's whole length maps";
        const uint8_t* bytes = view.data();
        EXPECT_TRUE(std::all_of(bytes, bytes + sharedvideo::kFormatViewSize, [](uint8_t b) { return b == 0; }))
            << "no format published, no frame record";
        EXPECT_EQ(bytes[kBlockBytes - 1], 0) << "the frame area's last byte is there and zero";
    }
}

// Specific rights of a file mapping for generic ones, as the system maps
// them when a descriptor is put on a section.
ACCESS_MASK SectionRights(ACCESS_MASK mask)
{
    GENERIC_MAPPING mapping{STANDARD_RIGHTS_READ | SECTION_QUERY | SECTION_MAP_READ,
                            STANDARD_RIGHTS_WRITE | SECTION_MAP_WRITE, STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE,
                            SECTION_ALL_ACCESS};
    MapGenericMask(&mask, &mapping);
    return mask;
}

struct ExpectedEntry
{
    const char* who;
    WELL_KNOWN_SID_TYPE sid;
    ACCESS_MASK rights;
};

TEST(InstalledService, BlocksLetInteractiveUsersReadAndWriteAndNoOneElseIn)
{
    const ACCESS_MASK readWrite = READ_CONTROL | SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE;
    const ExpectedEntry expected[] = {
        {"the system", WinLocalSystemSid, SECTION_ALL_ACCESS},
        {"Local Service (the Frame Server)", WinLocalServiceSid, SECTION_ALL_ACCESS},
        {"administrators", WinBuiltinAdministratorsSid, SECTION_ALL_ACCESS},
        {"interactive users: map read and write only", WinInteractiveSid, readWrite},
    };
    for (const tamsel::ChannelInfo& channel : tamsel::kChannels) {
        SCOPED_TRACE(::testing::Message() << "channel " << channel.channel);
        ScopedHandle mapping(OpenFileMappingW(READ_CONTROL, FALSE, channel.defaultBlockName));
        ASSERT_TRUE(mapping);
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetSecurityInfo(mapping.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        std::unique_ptr<void, decltype(&LocalFree)> owner(descriptor, LocalFree);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << "no inherited entry widens it";
        ASSERT_NE(dacl, nullptr) << "a null DACL would let everyone in";
        // Exactly these entries: anyone not named (network logons,
        // AppContainers, other services) gets nothing.
        ASSERT_EQ(dacl->AceCount, std::size(expected));
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ASSERT_TRUE(GetAce(dacl, i, &ace));
            const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
            ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            PSID sid = const_cast<DWORD*>(&allowed->SidStart);
            const ExpectedEntry* match = nullptr;
            for (const ExpectedEntry& e : expected)
                if (IsWellKnownSid(sid, e.sid))
                    match = &e;
            ASSERT_NE(match, nullptr) << "entry " << i << " is for someone not on the list";
            EXPECT_EQ(SectionRights(allowed->Mask), match->rights) << match->who;
        }
    }
}

} // namespace
