/*
 * Scans the raw arguments twice, independently: once for a version request, once for the options.
 * Both scans must agree on which options take a value.
 */
#include "feeder/app/CommandLine.h"

#include "feeder/log/Log.h"

#include <cstring>

CommandLine readCommandLine(int argc, char** argv, const QString& localeName,
                            const std::function<void(const QString&)>& checkConfigFile)
{
    CommandLine result;
    result.localeName = localeName;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        LogMessage(Debug, "Command line argument %s.", argument).send();
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argument, "--config") == 0 || std::strcmp(argument, "-c") == 0) {
            // The increment consumes the value, so "-c -L" names a file "-L" and sets no locale; a
            // trailing "-c" is ignored.
            if (hasValue)
                checkConfigFile(QString::fromLocal8Bit(argv[++i]));
        } else if (std::strcmp(argument, "-L") == 0) {
            // The last "-L" wins.
            if (hasValue)
                result.localeName = QString::fromLocal8Bit(argv[++i]);
        }
    }
    return result;
}

bool asksForVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // Skips the value unseen, so "-c --version" yields false.
        if (std::strcmp(argument, "--config") == 0 || std::strcmp(argument, "-c") == 0 ||
            std::strcmp(argument, "-L") == 0)
            ++i;
        else if (std::strcmp(argument, "--version") == 0)
            return true;
    }
    return false;
}
