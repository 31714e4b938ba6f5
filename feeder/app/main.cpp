// Orvane, the feeder: one instance per machine, COM for the multithreaded
// apartment, the main window, logging, command line and translations, then
// the event loop; afterwards an ordered shutdown of the channels.
#include "feeder/app/CommandLine.h"
#include "feeder/app/ConsoleOutput.h"
#include "feeder/log/CrashReporter.h"
#include "feeder/capture/Discovery.h"
#include "feeder/config/FeederSettings.h"
#include "feeder/log/Log.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "feeder/resources/OrvaneVersion.h"
#include "feeder/log/SetupLogging.h"
#include "feeder/app/SingleInstance.h"
#include "feeder/app/Translations.h"
#include "feeder/capture/VideoChains.h"

#include <QApplication>
#include <QLocale>
#include <QTranslator>

#include <objbase.h>
#include <windows.h>

#include <memory>

namespace {

const char ProgramTitle[] = "Orvane";

int refuseStart(const char* boxText)
{
    MessageBoxA(nullptr, boxText, ProgramTitle, MB_ICONEXCLAMATION | MB_OK);
    return -1;
}

// Releases the cameras and tears every chain down, stopping running filters.
void releaseChannels()
{
    cameraFilters.clear();
    cameraNames.clear();
    for (VideoChain& chain : videoChains)
        chain.shutdown();
}

} // namespace

int main(int argc, char** argv)
{
    // The version needs nothing of the feeder: no instance check, no window,
    // no devices, no log files; it works while another feeder runs.
    if (asksForVersion(argc, argv)) {
        printToConsole("Orvane %s (build %s)\n", ORVANE_VERSION_TEXT, ORVANE_BUILD_TEXT);
        return 0;
    }

    const QString systemLocale = QLocale::system().name();

    if (anotherInstanceRuns()) {
        printToConsole("\nCannot run this application twice on one system.");
        return refuseStart("Cannot run this application twice on one system.");
    }
    holdInstanceGuard();

    const HRESULT comResult = CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(comResult)) {
        printToConsole("\nCannot initialise COM, error %Xh.", static_cast<unsigned>(comResult));
        return refuseStart("Cannot initialise COM.");
    }

    installCrashFilter();

    int result = 0;
    {
        QApplication application(argc, argv);
        const auto window = std::make_unique<Marlo_TestGui>();

        useForwardSlashesInLogDir();
        setupLogging(logDir.toLocal8Bit().constData(), Debug);
        LogMessage(int(Info) + LogSendNow, "Running on Qt version %s, built against version %s.", qVersion(),
                   QT_VERSION_STR);

        const CommandLine commandLine = readCommandLine(
            argc, argv, systemLocale, [&window](const QString& path) { window->CheckConfigFile(path); });

        QTranslator qtTranslator;
        QTranslator feederTranslator;
        installTranslations(commandLine.localeName, qtTranslator, feederTranslator);

        window->show();
        result = application.exec();

        LogMessage(Info, "Application finished with return value %d.", result).send();
        releaseChannels();
        CoUninitialize();
        // Leaving the block destroys the translators, the window and the
        // application, in that order.
    }
    return result;
}
