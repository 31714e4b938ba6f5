// The whole settings file: group "Options" and the eight channel groups.
#pragma once

#include "feeder/config/ChannelSettings.h"

#include <QString>

#include <array>

inline constexpr int ChannelCount = 8;
using ChannelPanels = std::array<ChannelWidgets, ChannelCount>;

// The window options kept in group "Options" (logDir is process-wide).
struct WindowOptions
{
    bool runMinimized = false;
    bool mergeStartStop = true;
};

// Reads the options (the current values are the defaults) and logDir, then
// every channel panel.
void loadConfigurationFile(WindowOptions& options, const ChannelPanels& panels, const QStringList& cameraNames,
                           const QList<QStringList>& cameraFormats);

// Writes every key and makes Qt write the file now. True when the file was
// written; fileName receives the file's full path either way.
bool saveConfigurationFile(const WindowOptions& options, const ChannelPanels& panels, QString& fileName);

// Opens the file for reading and closes it again; false (and an Error line)
// when it cannot be opened.
bool checkConfigurationFile(const QString& path);
