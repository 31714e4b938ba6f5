// Pictures of the main window and both dialogs for people to look at (they
// are not compared). Usage: feeder_screenshots OUTPUT_FOLDER [Qt options]
#include "feeder/ui/ConfigDialog.h"
#include "feeder/capture/Discovery.h"
#include "feeder/ui/HelpDialog.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "shared/ComScope.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

bool save(QWidget& widget, const QString& file)
{
    widget.show();
    QApplication::processEvents();
    const bool saved = widget.grab().save(file, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(QDir::toNativeSeparators(file)));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    const sharedvideo::ComScope com(COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: feeder_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    // A settings file of its own, so the pictures never depend on the user's.
    QTemporaryDir settings(QDir(folder).absoluteFilePath("settings-XXXXXX"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, settings.path());

    // Three cameras as a frame grabber would list them.
    cameraNames = {"Marlo grabber\\global", "Marlo grabber\\global #2", "USB camera\\global"};
    const QStringList formats{"1920x1080 YUY2", "1280x720 YUY2", "720x576 UYVY", "640x480 RGB24"};
    cameraFormats = {formats, formats, {"1280x720 MJPG", "640x480 YUY2"}};

    int failures = 0;
    {
        Marlo_TestGui window;
        window.move(20, 20);
        failures += !save(window, QDir(folder).absoluteFilePath("orvane-main-window.png"));
        ConfigDialog config(&window);
        failures += !save(config, QDir(folder).absoluteFilePath("orvane-configuration-dialog.png"));
        HelpDialog help(&window);
        failures += !save(help, QDir(folder).absoluteFilePath("orvane-help-dialog.png"));
    }
    return failures;
}
