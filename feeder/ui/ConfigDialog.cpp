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
    : QDialog(mainWindow), form(new Ui::ConfigDialog), mainWindow(mainWindow)
{
    form->setupUi(this);
    fillWidgets();
}

ConfigDialog::~ConfigDialog()
{
    delete form;
}

void ConfigDialog::fillWidgets()
{
    form->Lbl_LogParams->setText(tr("Maximal log file size %1, maximal file count %2.")
                                     .arg(QString::number(LogMaxFileSize), QString::number(LogMaxFileCount)));
    form->Lbl_VersionBuild->setText(
        tr("Version %1, build %2.").arg(QStringLiteral(ORVANE_VERSION_TEXT), QString::number(ORVANE_BUILD_NUMBER)));
    form->Lbl_QtVersion->setText(tr("Running on Qt version %1, built against version %2.")
                                     .arg(QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR)));
    form->Edit_LogDir->setText(logDir);
    form->Lbl_iniFile->setText(tr("Setting loaded from file: %1.").arg(openFeederSettings()->fileName()));
    if (!mainWindow)
        return;
    form->Chk_RunMinimized->setChecked(mainWindow->runMinimized);
    form->Chk_MergeStartStop->setChecked(mainWindow->mergeStartStop);
    form->Btn_SaveConfig->setEnabled(mainWindow->configDirty);
}

void ConfigDialog::applyValues()
{
    if (mainWindow) {
        mainWindow->runMinimized = form->Chk_RunMinimized->checkState() == Qt::Checked;
        mainWindow->mergeStartStop = form->Chk_MergeStartStop->checkState() == Qt::Checked;
    }
    logDir = form->Edit_LogDir->text();
}

void ConfigDialog::slotClicked_close()
{
    applyValues();
    done(1);
}

void ConfigDialog::slot_Dirty()
{
    form->Btn_SaveConfig->setEnabled(true);
    if (mainWindow)
        mainWindow->configDirty = true;
}

void ConfigDialog::slot_SaveConfiguration()
{
    if (!mainWindow)
        return;
    applyValues();
    mainWindow->SaveConfiguration();
    form->Btn_SaveConfig->setEnabled(mainWindow->configDirty);
}
