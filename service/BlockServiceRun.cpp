#include "service/BlockServiceRun.h"

#include "service/BlockService.h"
#include "service/ChannelBlocks.h"

namespace veltblocks {

namespace {

// One service per process: the state the control handler and ServiceMain
// share.
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopEvent = nullptr;

void SetState(DWORD state, DWORD exitCode = NO_ERROR, DWORD waitHintMs = 0)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    status.dwWin32ExitCode = exitCode;
    status.dwWaitHint = waitHintMs;
    SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        SetState(SERVICE_STOP_PENDING, NO_ERROR, 5000);
        SetEvent(g_stopEvent);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, Control, nullptr);
    if (!g_statusHandle)
        return;
    SetState(SERVICE_START_PENDING, NO_ERROR, 5000);
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stopEvent) {
        SetState(SERVICE_STOPPED, GetLastError());
        return;
    }
    {
        const ChannelBlocks blocks;
        // Some blocks are worth holding even when others failed (a name
        // taken by another object); with none the service has no purpose.
        if (blocks.HeldCount() == 0) {
            CloseHandle(g_stopEvent);
            SetState(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
            return;
        }
        SetState(SERVICE_RUNNING);
        WaitForSingleObject(g_stopEvent, INFINITE);
    } // the blocks are released here, before the service says it stopped
    CloseHandle(g_stopEvent);
    SetState(SERVICE_STOPPED);
}

} // namespace

bool RunAsService()
{
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherW(table) != FALSE;
}

} // namespace veltblocks
