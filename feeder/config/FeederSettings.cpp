/*
 * Opens the INI settings file and keeps the process-wide log directory, whose default is derived
 * from where that file lies.
 */
#include "feeder/config/FeederSettings.h"

#include <QFileInfo>

QString logDir = QStringLiteral("log");

std::unique_ptr<QSettings> openFeederSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QString::fromLatin1(SettingsOrganisation),
                                       QString::fromLatin1(SettingsApplication));
}

QString defaultLogDir(const QSettings& settings)
{
    // A settings file C:/cfg/Pellora.ini gives C:/cfg/logs/.
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/logs/");
}

void useForwardSlashesInLogDir()
{
    logDir.replace(QLatin1Char('\\'), QLatin1Char('/'));
}
