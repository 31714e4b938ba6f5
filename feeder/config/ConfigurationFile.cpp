/*
 * Loads and saves the complete configuration: the Options group first, then one group per channel,
 * whose contents are left to LoadChannel and SaveChannel. Each beginGroup is closed by an endGroup
 * before the next, since groups would otherwise nest and the keys land under a longer path. The
 * log directory travels through the global logDir, not through WindowOptions.
 */
#include "feeder/config/ConfigurationFile.h"

#include "feeder/config/FeederSettings.h"
#include "feeder/log/Log.h"

#include <QCoreApplication>

#include <windows.h>

namespace {

QString channelGroup(int channel)
{
    return QStringLiteral("Camera%1").arg(channel);
}

const QString GroupOptions = QStringLiteral("Options");
const QString KeyRunMinimized = QStringLiteral("RunMinimized");
const QString KeyMergeStartStop = QStringLiteral("MergeStartStop");
const QString KeyLogDir = QStringLiteral("LogDir");

} // namespace

void loadConfigurationFile(WindowOptions& options, const ChannelPanels& panels, const QStringList& cameraNames,
                           const QList<QStringList>& cameraFormats)
{
    const auto settings = openFeederSettings();
    settings->beginGroup(GroupOptions);
    // The present value serves as the default, so a missing key leaves the option unchanged.
    options.runMinimized = settings->value(KeyRunMinimized, options.runMinimized).toBool();
    options.mergeStartStop = settings->value(KeyMergeStartStop, options.mergeStartStop).toBool();
    // defaultLogDir is called even when the key exists, and while the Options group is still open.
    logDir = settings->value(KeyLogDir, defaultLogDir(*settings)).toString();
    settings->endGroup();

    for (int channel = 1; channel <= ChannelCount; ++channel) {
        settings->beginGroup(channelGroup(channel));
        // Groups count from 1 and panels from 0, so "Camera1" belongs to panels[0].
        LoadChannel(*settings, panels[channel - 1], cameraNames, cameraFormats);
        settings->endGroup();
    }
}

bool saveConfigurationFile(const WindowOptions& options, const ChannelPanels& panels, QString& fileName)
{
    const auto settings = openFeederSettings();
    // The name is handed out before anything is written, so the caller has it after a failed save
    // as well.
    fileName = settings->fileName();
    settings->beginGroup(GroupOptions);
    settings->setValue(KeyRunMinimized, options.runMinimized);
    settings->setValue(KeyMergeStartStop, options.mergeStartStop);
    settings->setValue(KeyLogDir, logDir);
    settings->endGroup();

    for (int channel = 1; channel <= ChannelCount; ++channel) {
        settings->beginGroup(channelGroup(channel));
        SaveChannel(*settings, panels[channel - 1]);
        settings->endGroup();
    }
    // Write now and look at the outcome: a file that cannot be written must
    // not pass for saved.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

bool checkConfigurationFile(const QString& path)
{
    // OPEN_EXISTING keeps the test from creating the file, and the share flags let it succeed
    // while another process has the file open for writing. The cast works because wchar_t has 16
    // bits on Windows.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return true;
    }
    // arg replaces the lowest-numbered marker, and %0 counts as one, so a translation has to keep
    // it for the path to appear.
    const QString text = QCoreApplication::translate("Marlo_TestGui", "Cannot open configuration file: '%0'").arg(path);
    LogMessage(text.toLocal8Bit().constData(), Error).send();
    return false;
}
