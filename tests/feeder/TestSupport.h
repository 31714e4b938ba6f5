// Helpers of the feeder's widget tests: a private settings folder, a log
// line collector, fake camera lists and a closer for modal message boxes.
#pragma once

#include "feeder/log/Log.h"

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <mutex>

// Points Qt's INI settings (user and system scope) into a fresh folder of the
// test's working directory for as long as it lives.
class IsolatedSettings
{
public:
    IsolatedSettings();
    QString settingsFile() const; // <folder>/Velt/Pellora.ini
    QString folder() const { return dir.path(); }
    // Writes key=value pairs ("Camera1/Autorun") before the window reads them.
    void write(const QList<QPair<QString, QVariant>>& values) const;
    // The stored value, read back through a fresh settings object.
    QVariant stored(const QString& key) const;

private:
    QTemporaryDir dir;
};

// Collects every log line at level Debug or more severe.
class LogCollector : public MessageTarget
{
public:
    LogCollector();
    ~LogCollector() override;
    void write(int level, const char* text) override;
    QStringList lines() const;
    bool contains(const QString& text) const;

private:
    mutable std::mutex lock;
    QStringList collected;
};

// Replaces the discovery lists with n cameras "Cam 1" … "Cam n", each with
// the given format entries; an empty list clears them.
void useFakeCameras(int count, const QStringList& formats = {"640x480 RGB24", "320x240 RGB24"});

// Watches for modal message boxes, records "title|text" of each, lets the
// callback look at the world while the box is open, then presses its button.
class MessageBoxCloser : public QObject
{
    Q_OBJECT
public:
    explicit MessageBoxCloser(std::function<void(const QString&)> onBox = {});
    QStringList seen;
    std::function<void(const QString&)> onBox;

private slots:
    void poll();

private:
    QTimer timer;
};
