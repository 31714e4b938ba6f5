#pragma once
// Re-emits every admitted log line as a Qt signal.

#include "feeder/log/MessageTarget.h"

#include <QObject>
#include <QString>

class TgtQt : public QObject, public MessageTarget
{
    Q_OBJECT
public:
    explicit TgtQt(std::int32_t level = Paranoid, QObject* parent = nullptr);
    ~TgtQt() override;
    void write(int level, const char* text) override;

signals:
    void logMsgAdded(QString msg);
};

// The feeder's one Qt target (level Paranoid until setupLogging).
TgtQt& feederQtTarget();
