/*
 * Gives both targets their level before registering them, because registerTarget reads it into
 * maxLevel, then switches repeat folding off. Opening and registration go ahead even when the
 * directory cannot be created.
 */
#include "feeder/log/SetupLogging.h"

#include "feeder/log/LogFile.h"
#include "feeder/log/TgtQt.h"

#include <QDir>
#include <QString>

bool setupLogging(const char* directory, std::int32_t level)
{
    LogFile& file = feederLogFile();
    TgtQt& qtTarget = feederQtTarget();
    file.level = level;
    qtTarget.level = level;

    const QString path = QString::fromLocal8Bit(directory ? directory : "");
    QDir current;
    const bool haveDirectory = !path.isEmpty() && (current.exists(path) || current.mkpath(path));

    file.open(directory, "Dromel", "log", 2);
    registerTarget(&file);
    registerTarget(&qtTarget);
    logOptions = FlattenLines;
    return haveDirectory;
}
