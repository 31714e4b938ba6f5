/*
 * Makes the text under which a camera is listed, first by adding a moniker suffix to the friendly
 * name, then by numbering a clash.
 */
#include "feeder/capture/CameraName.h"

QString cameraDisplayName(const QString& friendlyName, const QString& monikerDisplayName)
{
    // Only the first "}\" counts; the suffix starts at its backslash.
    const qsizetype brace = monikerDisplayName.indexOf(QStringLiteral("}\\"));
    if (brace < 0)
        return friendlyName;
    return friendlyName + monikerDisplayName.mid(brace + 1);
}

QString numberedCameraName(const QStringList& listed, const QString& name)
{
    qsizetype containing = 0;
    for (const QString& earlier : listed) {
        // This tests containment, not equality: with "Cam Pro" listed, a new "Cam" becomes "Cam
        // #2".
        if (earlier.contains(name, Qt::CaseSensitive))
            ++containing;
    }
    if (containing == 0)
        return name;
    return name + QStringLiteral(" #%1").arg(containing + 1);
}
