// The feeder's own command-line options, examined after Qt has taken its own.
#pragma once

#include <QString>

#include <functional>

struct CommandLine
{
    QString localeName; // replaced by "-L" LOCALE
};

// True when the arguments ask for "--version" (an option's value, such as
// the LOCALE of "-L --version", does not count). Looked at before anything
// else starts, so it needs nothing but the raw arguments.
bool asksForVersion(int argc, char** argv);

// Logs each examined argument at level Debug and calls checkConfigFile for
// each "--config"/"-c" FILE. localeName enters with the system's locale.
CommandLine readCommandLine(int argc, char** argv, const QString& localeName,
                            const std::function<void(const QString&)>& checkConfigFile);
