/*
 * Finds out whether the system offers virtual cameras, which channels are registered, and changes
 * a registration through the separate vcamctl program. Listing runs it as a plain child process
 * and parses its output; changing runs it elevated, where only the exit code comes back. Describe
 * turns that code, or the start error, into text for the user. Both kinds of run block the caller.
 */
#include "feeder/ui/WindowsCameras.h"

#include <windows.h>
#include <shellapi.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace wincam {

namespace {

constexpr int kListTimeoutMs = 15000;

// The setup program puts vcamctl.exe in x64\ beside Orvane.exe; a build
// folder may have it beside the program.
QString VcamctlPath()
{
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString installed = folder.filePath(QStringLiteral("x64/vcamctl.exe"));
    // The fallback path is returned without a check; if nothing is there, starting it fails and
    // the callers handle that.
    return QFileInfo::exists(installed) ? installed : folder.filePath(QStringLiteral("vcamctl.exe"));
}

} // namespace

bool ApiPresent()
{
    // Looked up at run time, so the program also starts on systems without this library or
    // function.
    HMODULE module = LoadLibraryW(L"mfsensorgroup.dll");
    if (!module)
        return false;
    const bool present = GetProcAddress(module, "MFCreateVirtualCamera") != nullptr;
    FreeLibrary(module);
    return present;
}

QSet<int> ListedChannels(const QString& listOutput)
{
    QSet<int> channels;
    // Matches whole lines only: "Velt Virtual camera 3" gives 3, while a line ending in 12 gives
    // nothing. The optional \r is needed because Windows output may end lines with \r\n and $
    // stops just before the \n.
    static const QRegularExpression line(QStringLiteral("^Velt Virtual camera ([1-8])\\r?$"),
                                         QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(listOutput);
    while (matches.hasNext())
        channels.insert(matches.next().captured(1).toInt());
    return channels;
}

QSet<int> RegisteredChannels()
{
    QProcess vcamctl;
    vcamctl.start(VcamctlPath(), {QStringLiteral("list")});
    // A program that cannot start, runs past 15 seconds or reports an error gives an empty set,
    // the same as no registrations.
    if (!vcamctl.waitForFinished(kListTimeoutMs) || vcamctl.exitCode() != 0)
        return {};
    return ListedChannels(QString::fromLocal8Bit(vcamctl.readAllStandardOutput()));
}

Outcome RunElevated(Action action, int channel)
{
    // Both strings must outlive the ShellExecuteExW call, since the structure holds only pointers
    // into them.
    const std::wstring program = QDir::toNativeSeparators(VcamctlPath()).toStdWString();
    const std::wstring arguments =
        (action == Action::Register ? L"register " : L"unregister ") + std::to_wstring(channel);
    SHELLEXECUTEINFOW execute{sizeof execute};
    // SEE_MASK_NOCLOSEPROCESS returns the process handle needed for the wait and exit code, and
    // makes closing it this function's duty.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    execute.lpVerb = L"runas"; // the registration is for all users: administrator rights
    execute.lpFile = program.c_str();
    execute.lpParameters = arguments.c_str();
    execute.nShow = SW_HIDE;
    Outcome outcome;
    if (!ShellExecuteExW(&execute) || !execute.hProcess) {
        outcome.error = GetLastError();
        return outcome;
    }
    WaitForSingleObject(execute.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(execute.hProcess, &code);
    CloseHandle(execute.hProcess);
    outcome.started = true;
    outcome.exitCode = code;
    return outcome;
}

QString Describe(Action action, int channel, const Outcome& outcome)
{
    const QString camera = QCoreApplication::translate("wincam", "Velt Virtual camera %1").arg(channel);
    // exitCode means something only after a start, so this is tested first. Declining the
    // elevation prompt arrives as ERROR_CANCELLED and is reported as no change.
    if (!outcome.started) {
        if (outcome.error == ERROR_CANCELLED)
            return QCoreApplication::translate("wincam", "Nothing changed: administrator rights were not given.");
        return QCoreApplication::translate("wincam", "vcamctl could not be started (error %1).").arg(outcome.error);
    }
    switch (outcome.exitCode) {
    case 0:
        return action == Action::Register
                   ? QCoreApplication::translate("wincam", "%1 is registered for all users.").arg(camera)
                   : QCoreApplication::translate("wincam", "%1 is removed.").arg(camera);
    case 3:
        return QCoreApplication::translate("wincam", "This needs Windows 11: the system has no virtual cameras.");
    default:
        return QCoreApplication::translate("wincam", "The system refused (vcamctl exit code %1).")
            .arg(outcome.exitCode);
    }
}

} // namespace wincam
