/*
 * Copies the main window's options and the shared log directory into the form when the dialog is
 * built, and back again on slotClicked_close or a save. Until then edits live only in the widgets.
 * The changed mark is kept in the main window, so it outlives the dialog, and the Save button
 * follows it. Without a main window the options and saving drop out, but the log directory is
 * still shown and stored.
 */
#include "feeder/ui/ConfigDialog.h"

#include "feeder/config/FeederSettings.h"
#include "feeder/ui/Marlo_TestGui.h"
#include "feeder/resources/OrvaneVersion.h"
#include "ui_ConfigDialog.h"

#include <QtGlobal>

namespace {

// The limits the feeder's log file is created with.
constexpr int LogMaxFileSize = 2000000;
constexpr int LogMaxFileCount = 10;

} // namespace

ConfigDialog::ConfigDialog(Marlo_TestGui* mainWindow)
    : QDialog(mainWindow), m_form(new Ui::ConfigDialog), m_mainWindow(mainWindow)
{
    m_form->setupUi(this);
    fillWidgets();
}

ConfigDialog::~ConfigDialog()
{
    delete m_form;
}

void ConfigDialog::fillWidgets()
{
    m_form->Lbl_LogParams->setText(tr("Maximal log file size %1, maximal file count %2.")
                                       .arg(QString::number(LogMaxFileSize), QString::number(LogMaxFileCount)));
    m_form->Lbl_VersionBuild->setText(
        tr("Version %1, build %2.").arg(QStringLiteral(ORVANE_VERSION_TEXT), QString::number(ORVANE_BUILD_NUMBER)));
    // qVersion() is asked at run time and QT_VERSION_STR is fixed at compile time, so the two
    // differ when another Qt library is loaded.
    m_form->Lbl_QtVersion->setText(tr("Running on Qt version %1, built against version %2.")
                                       .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));
    m_form->Edit_LogDir->setText(logDir);
    m_form->Lbl_iniFile->setText(tr("Setting loaded from file: %1.").arg(openFeederSettings()->fileName()));
    if (!m_mainWindow)
        return;
    m_form->Chk_RunMinimized->setChecked(m_mainWindow->runMinimized);
    m_form->Chk_MergeStartStop->setChecked(m_mainWindow->mergeStartStop);
    m_form->Btn_SaveConfig->setEnabled(m_mainWindow->configDirty);
}

void ConfigDialog::applyValues()
{
    if (m_mainWindow) {
        m_mainWindow->runMinimized = m_form->Chk_RunMinimized->checkState() == Qt::Checked;
        m_mainWindow->mergeStartStop = m_form->Chk_MergeStartStop->checkState() == Qt::Checked;
    }
    logDir = m_form->Edit_LogDir->text();
}

void ConfigDialog::slotClicked_close()
{
    applyValues();
    done(1);
}

void ConfigDialog::slot_Dirty()
{
    m_form->Btn_SaveConfig->setEnabled(true);
    if (m_mainWindow)
        m_mainWindow->configDirty = true;
}

void ConfigDialog::slot_SaveConfiguration()
{
    if (!m_mainWindow)
        return;
    // SaveConfiguration writes the main window's members, not these widgets, so the edits must be
    // copied there first. After a failed save configDirty is still set and the button stays
    // enabled.
    applyValues();
    m_mainWindow->SaveConfiguration();
    m_form->Btn_SaveConfig->setEnabled(m_mainWindow->configDirty);
}
