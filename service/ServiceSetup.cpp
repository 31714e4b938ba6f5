#include "service/ServiceSetup.h"

#include "service/BlockService.h"
#include "service/ServiceHandle.h"

#include <cstdio>
#include <vector>

namespace veltblocks {

namespace {

constexpr DWORD kWaitLimitMs = 30000;
// Starts tried when the service did not come up in time: on a busy machine
// its process can take longer to start than the service control manager
// waits for it (StartService then fails with ERROR_SERVICE_REQUEST_TIMEOUT),
// and an installer that gave up there left a service that runs a moment later.
constexpr int kStartAttempts = 3;

std::wstring QuotedModulePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::wstring();
        if (length < path.size())
            return L"\"" + std::wstring(path.data(), length) + L"\"";
        path.resize(path.size() * 2);
    }
}

DWORD Failed(std::wstring* step, const wchar_t* what)
{
    const DWORD error = GetLastError();
    *step = what;
    return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

// Waits while the service is in `pending` (start or stop pending); returns
// the state it ends in, or 0 when it could not be queried.
DWORD WaitWhile(SC_HANDLE service, DWORD pending)
{
    const ULONGLONG deadline = GetTickCount64() + kWaitLimitMs;
    SERVICE_STATUS status{};
    for (;;) {
        if (!QueryServiceStatus(service, &status))
            return 0;
        if (status.dwCurrentState != pending || GetTickCount64() > deadline)
            return status.dwCurrentState;
        Sleep(50);
    }
}

void Configure(SC_HANDLE service)
{
    SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
    ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description);
    // Least privilege; a system that keeps no such list (Wine) runs the
    // service with its account's privileges, which include this one.
    SERVICE_REQUIRED_PRIVILEGES_INFOW privileges{const_cast<wchar_t*>(kRequiredPrivileges)};
    if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_REQUIRED_PRIVILEGES_INFO, &privileges))
        std::fwprintf(stderr, L"VeltBlocks: the privilege list was not kept (error %lu).\n", GetLastError());
    // A crash restarts it: readers and writers look for its blocks by name.
    SC_ACTION restart{SC_ACTION_RESTART, 5000};
    SERVICE_FAILURE_ACTIONSW failure{};
    failure.dwResetPeriod = 86400;
    failure.cActions = 1;
    failure.lpsaActions = &restart;
    ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
}

} // namespace

DWORD InstallAndStart(std::wstring* step)
{
    const std::wstring path = QuotedModulePath();
    if (path.empty())
        return Failed(step, L"GetModuleFileName");
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager)
        return Failed(step, L"OpenSCManager");
    constexpr DWORD kAccess = SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_QUERY_STATUS;
    ServiceHandle service(CreateServiceW(manager.get(), kServiceName, kDisplayName, kAccess, SERVICE_WIN32_OWN_PROCESS,
                                         SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, path.c_str(), nullptr, nullptr,
                                         nullptr, kServiceAccount, nullptr));
    if (!service && GetLastError() == ERROR_SERVICE_EXISTS) {
        // A repair over a registration left behind: make it ours again.
        service.reset(OpenServiceW(manager.get(), kServiceName, kAccess));
        if (service &&
            !ChangeServiceConfigW(service.get(), SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                  path.c_str(), nullptr, nullptr, nullptr, kServiceAccount, L"", kDisplayName))
            return Failed(step, L"ChangeServiceConfig");
    }
    if (!service)
        return Failed(step, L"CreateService");
    Configure(service.get());

    for (int attempt = 1;; ++attempt) {
        const bool started = StartServiceW(service.get(), 0, nullptr) != FALSE;
        const DWORD error = started ? ERROR_SUCCESS : GetLastError();
        if (!started && error != ERROR_SERVICE_ALREADY_RUNNING && error != ERROR_SERVICE_REQUEST_TIMEOUT)
            return Failed(step, L"StartService");
        if (WaitWhile(service.get(), SERVICE_START_PENDING) == SERVICE_RUNNING)
            return ERROR_SUCCESS;
        if (attempt == kStartAttempts) {
            *step = L"the service did not reach the running state";
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        std::fwprintf(stderr, L"VeltBlocks: the service did not start in time; starting it again.\n");
    }
}

DWORD StopAndDelete(std::wstring* step)
{
    ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return Failed(step, L"OpenSCManager");
    ServiceHandle service(OpenServiceW(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service)
        return GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : Failed(step, L"OpenService");

    SERVICE_STATUS status{};
    if (!ControlService(service.get(), SERVICE_CONTROL_STOP, &status) && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
        return Failed(step, L"ControlService(stop)");
    if (WaitWhile(service.get(), SERVICE_STOP_PENDING) != SERVICE_STOPPED) {
        *step = L"the service did not stop";
        return ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    if (!DeleteService(service.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
        return Failed(step, L"DeleteService");
    return ERROR_SUCCESS;
}

} // namespace veltblocks
