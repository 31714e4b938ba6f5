#include "feeder/log/TgtQt.h"

TgtQt::TgtQt(std::int32_t level, QObject* parent) : QObject(parent), MessageTarget(level) {}

// Out of the table while write() is still this class's: other threads (the
// log writer among them) may deliver lines until the moment we leave.
TgtQt::~TgtQt()
{
    leaveTargetTable();
}

void TgtQt::write(int lineLevel, const char* text)
{
    if (lineLevel > level)
        return;
    // Lines are 8-bit text in the local code page.
    emit logMsgAdded(QString::fromLocal8Bit(text));
}

TgtQt& feederQtTarget()
{
    static TgtQt target(Paranoid);
    return target;
}
