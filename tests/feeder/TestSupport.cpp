/*
 * Gives widget tests control over what surrounds the feeder's window: settings, log, camera lists
 * and message boxes. The settings paths and camera lists are shared by the whole process, so they
 * must be set before the code under test reads them. The log collector and the box closer work
 * from construction on: one receives lines under a mutex, the other polls from the event loop.
 */
#include "tests/feeder/TestSupport.h"

#include "feeder/capture/Discovery.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

IsolatedSettings::IsolatedSettings() : dir(QStringLiteral("settings-XXXXXX"))
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path() + QStringLiteral("/system"));
}

QString IsolatedSettings::settingsFile() const
{
    return dir.path() + QStringLiteral("/Velt/Pellora.ini");
}

void IsolatedSettings::write(const QList<QPair<QString, QVariant>>& values) const
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velt"), QStringLiteral("Pellora"));
    for (const auto& [key, value] : values)
        settings.setValue(key, value);
}

QVariant IsolatedSettings::stored(const QString& key) const
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    return settings.value(key);
}

LogCollector::LogCollector() : MessageTarget(Debug)
{
    logOptions = FlattenLines;
    registerTarget(this);
}

LogCollector::~LogCollector()
{
    // Leaves the table while the mutex and the list still exist; they are destroyed after this
    // body, and a later write would use them.
    leaveTargetTable();
}

void LogCollector::write(int, const char* text)
{
    std::lock_guard<std::mutex> guard(lock);
    collected << QString::fromLocal8Bit(text).trimmed();
}

QStringList LogCollector::lines() const
{
    std::lock_guard<std::mutex> guard(lock);
    return collected;
}

bool LogCollector::contains(const QString& text) const
{
    for (const QString& line : lines())
        if (line.contains(text))
            return true;
    return false;
}

void useFakeCameras(int count, const QStringList& formats)
{
    cameraNames.clear();
    cameraFormats.clear();
    // The list stays empty: fake cameras have a name and formats but no filter behind them.
    cameraFilters.clear();
    for (int i = 1; i <= count; ++i) {
        cameraNames << QStringLiteral("Cam %1").arg(i);
        cameraFormats << formats;
    }
}

MessageBoxCloser::MessageBoxCloser(std::function<void(const QString&)> onBox) : onBox(std::move(onBox))
{
    connect(&timer, &QTimer::timeout, this, &MessageBoxCloser::poll);
    timer.start(20);
}

void MessageBoxCloser::poll()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("veltSeen").toBool())
        return;
    // Marked before the callback runs, because a callback that processes events can let the timer
    // fire again and record the same box twice.
    box->setProperty("veltSeen", true);
    const QString entry = box->windowTitle() + QLatin1Char('|') + box->text();
    seen << entry;
    if (onBox)
        onBox(entry);
    // value(0) gives null for a box without buttons, which is then closed directly.
    if (QAbstractButton* button = box->buttons().value(0))
        button->click();
    else
        box->close();
}
