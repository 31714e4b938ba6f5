// The feeder's own command-line options, examined after Qt has taken its own.
#pragma once

#include <QString>

#include <functional>

struct CommandLine {
  QString localeName;        // replaced by "-L" LOCALE
  bool versionRequested = false;
};

// Logs each examined argument at level Debug and calls checkConfigFile for
// each "--config"/"-c" FILE. localeName enters with the system's locale.
CommandLine readCommandLine(int argc, char** argv, const QString& localeName,
                            const std::function<void(const QString&)>& checkConfigFile);
