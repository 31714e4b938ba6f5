// The main window's side of the settings file.
#include "feeder/ui/Marlo_TestGui.h"

#include "feeder/capture/Discovery.h"
#include "feeder/log/Log.h"

#include <QMessageBox>

// Hands out the widget pointers themselves, not their values, so the settings code reads and fills
// the live panels. The form still owns the widgets.
ChannelPanels Marlo_TestGui::settingsPanels() const
{
    ChannelPanels result;
    for (int i = 0; i < ChannelCount; ++i)
        result[i] = {m_panels[i].camera, m_panels[i].blockName, m_panels[i].autorun, m_panels[i].resolution};
    return result;
}

void Marlo_TestGui::LoadConfiguration()
{
    // The current values go in first, so an option the loader leaves alone keeps its value.
    WindowOptions options{runMinimized, mergeStartStop};
    loadConfigurationFile(options, settingsPanels(), cameraNames, cameraFormats);
    runMinimized = options.runMinimized;
    mergeStartStop = options.mergeStartStop;
}

void Marlo_TestGui::SaveConfiguration()
{
    if (!configDirty)
        return;
    bool saved = false;
    QString fileName;
    // An exception counts as a failed save, so both kinds of failure reach the same message below.
    try {
        saved = saveConfigurationFile(WindowOptions{runMinimized, mergeStartStop}, settingsPanels(), fileName);
    } catch (...) {
        saved = false;
    }
    if (saved) {
        LogMessage(int(Info) + LogSendNow, "Configuration saved to a file: \"%s\".",
                   fileName.toLocal8Bit().constData());
        // Cleared only once the file is written; the configuration dialog reads this flag to set
        // its Save button.
        configDirty = false;
        return;
    }
    // The set-up stays marked as changed, so the user can save again.
    LogMessage(Error, "Cannot save configuration a file!").send();
    QMessageBox::critical(this, tr("Orvane"), tr("Cannot save configuration a file!"), QMessageBox::Ok);
}

void Marlo_TestGui::CheckConfigFile(const QString& path)
{
    checkConfigurationFile(path);
}
