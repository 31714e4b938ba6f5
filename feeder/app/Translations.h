// Qt's own texts and the feeder's texts in the user's language.
#pragma once

#include <QString>
#include <QTranslator>

// Loads and installs both translators for the locale (nothing for an empty
// name). They must stay alive while the application runs.
void installTranslations(const QString& localeName, QTranslator& qtTranslator, QTranslator& feederTranslator);
