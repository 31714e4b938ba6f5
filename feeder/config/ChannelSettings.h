// One channel panel in the settings file: group "Camera1" to "Camera8".
#pragma once

#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSettings;

// The panel widgets whose state is stored.
struct ChannelWidgets
{
    QComboBox* camera = nullptr;
    QLineEdit* blockName = nullptr;
    QCheckBox* autorun = nullptr;
    QComboBox* resolution = nullptr;
};

// Applies the current group to the panel. The camera is looked up by exact
// name; a camera that is gone clears the Autorun box.
void LoadChannel(QSettings& settings, const ChannelWidgets& channel, const QStringList& cameraNames,
                 const QList<QStringList>& cameraFormats);

// Writes the panel into the current group. A "???" video mode is not
// written, so the stored one stays.
void SaveChannel(QSettings& settings, const ChannelWidgets& channel);
