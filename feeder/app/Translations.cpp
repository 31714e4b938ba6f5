/*
 * Loads two message catalogues for one locale and installs each one found, whether or not the
 * other loads.
 */
#include "feeder/app/Translations.h"

#include "feeder/log/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>

void installTranslations(const QString& localeName, QTranslator& qtTranslator, QTranslator& feederTranslator)
{
    if (localeName.isEmpty())
        return;

    const QString qtName = QStringLiteral("qt_") + localeName;
    // Qt's translations directory is tried first, then the bare name.
    if (qtTranslator.load(qtName, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) || qtTranslator.load(qtName))
        QCoreApplication::installTranslator(&qtTranslator);

    if (feederTranslator.load(QStringLiteral("Dromel_") + localeName)) {
        QCoreApplication::installTranslator(&feederTranslator);
    } else if (!localeName.contains(QStringLiteral("en_"))) {
        // Reached when nothing loads for "de_DE", but not for "en_US", which fails silently.
        LogMessage(Warning, "Cannot load message translation for locale \"%s\".", localeName.toLocal8Bit().constData())
            .send();
    }
}
