/*
 * Moves one channel's state between its widgets and the settings group that the caller has already
 * opened. Loading settles the camera before the video mode, because the resolution box is refilled
 * with that camera's formats and the mode is looked up among them. Texts are stored, not list
 * positions, and are matched exactly, including case.
 */
#include "feeder/config/ChannelSettings.h"

#include "feeder/log/Log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSettings>

namespace {

const QString KeyVideoSource = QStringLiteral("VideoSource");
const QString KeyVideoMode = QStringLiteral("VideoMode");
const QString KeySharedBlockName = QStringLiteral("SharedBlockName");
const QString KeyAutorun = QStringLiteral("Autorun");
const QString UnreadableFormat = QStringLiteral("???");

int findExact(const QComboBox* box, const QString& text)
{
    return box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

} // namespace

void LoadChannel(QSettings& settings, const ChannelWidgets& channel, const QStringList& cameraNames,
                 const QList<QStringList>& cameraFormats)
{
    // A stored block name wins over the form's default, so a saved set-up
    // comes back whole.
    if (settings.contains(KeySharedBlockName))
        channel.blockName->setText(settings.value(KeySharedBlockName).toString());

    channel.autorun->setCheckState(settings.value(KeyAutorun, false).toBool() ? Qt::Checked : Qt::Unchecked);

    // With nothing stored the first camera is taken; value(0) gives an empty string when the list
    // is empty.
    const QString camera = settings.value(KeyVideoSource, cameraNames.value(0)).toString();
    const int cameraIndex = findExact(channel.camera, camera);
    if (cameraIndex >= 0) {
        channel.camera->setCurrentIndex(cameraIndex);
        channel.resolution->clear();
        channel.resolution->addItems(cameraFormats.value(cameraIndex));
    } else {
        // An empty name, as when nothing is stored and no camera is listed, is no missing device
        // and is not logged.
        if (!camera.isEmpty())
            LogMessage(Info, "Missing preconfigured camera %s.", camera.toLocal8Bit().constData()).send();
        // This overrides the stored Autorun state, so it has to come after that has been applied.
        channel.autorun->setCheckState(Qt::Unchecked);
    }

    const QString mode = settings.value(KeyVideoMode, channel.resolution->currentText()).toString();
    const int modeIndex = findExact(channel.resolution, mode);
    // An unknown mode leaves the selection alone, which after a refill is the first format.
    if (modeIndex >= 0)
        channel.resolution->setCurrentIndex(modeIndex);
}

void SaveChannel(QSettings& settings, const ChannelWidgets& channel)
{
    settings.setValue(KeyVideoSource, channel.camera->currentText());
    settings.setValue(KeySharedBlockName, channel.blockName->text());
    // The check state is stored as a number, 0 for unchecked and 2 for checked; toBool reads these
    // back as false and true.
    settings.setValue(KeyAutorun, static_cast<int>(channel.autorun->checkState()));
    const QString mode = channel.resolution->currentText();
    if (mode != UnreadableFormat)
        settings.setValue(KeyVideoMode, mode);
}
