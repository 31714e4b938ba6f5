// The feeder's settings file: INI format in the user's roaming application
// data, "Velt\Pellora.ini", with Qt's usual fall-backs when reading.
#pragma once

#include <QSettings>
#include <QString>

#include <memory>

inline constexpr char SettingsOrganisation[] = "Velt";
inline constexpr char SettingsApplication[] = "Pellora";

// A fresh settings object for one load or one save.
std::unique_ptr<QSettings> openFeederSettings();

// "logs" beside the settings file: the log directory when none is stored.
QString defaultLogDir(const QSettings& settings);

// The log directory: "log" until the settings file has been read.
extern QString logDir;

// Turns every back-slash of logDir into a slash, so the next save stores
// the path in that form.
void useForwardSlashesInLogDir();
