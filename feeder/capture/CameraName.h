// How a capture device's name in the camera lists is made.
#pragma once

#include <QString>
#include <QStringList>

// The friendly name, followed by the moniker's display name from the
// backslash of its first "}\" on (for a kernel-streaming device, the
// reference string: "Grabber\global").
QString cameraDisplayName(const QString& friendlyName, const QString& monikerDisplayName);

// name, or name + " #n" when n - 1 names already listed contain it.
QString numberedCameraName(const QStringList& listed, const QString& name);
