#include "feeder/ui/Marlo_TestGui.h"

#include "feeder/ui/ConfigDialog.h"
#include "feeder/capture/Discovery.h"
#include "feeder/ui/HelpDialog.h"
#include "ui_Marlo_TestGui.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {

const char WindowTitle[] = "Marlo Virtual camera cfg";
constexpr int AutorunDelayMs = 100;

} // namespace

Marlo_TestGui::Marlo_TestGui(QWidget* parent) : QDialog(parent), form(new Ui::OutputGen)
{
    form->setupUi(this);
    panels = {{
        {form->groupBox, form->Btn_Start, form->Btn_Stop, form->Cmb_SelCam, form->Edit_BlockName, form->Chk_Autorun,
         form->Lbl_Status, form->Cmb_Resolution_1},
        {form->groupBox_2, form->Btn_Start_2, form->Btn_Stop_2, form->Cmb_SelCam_2, form->Edit_BlockName_2,
         form->Chk_Autorun_2, form->Lbl_Status_2, form->Cmb_Resolution_2},
        {form->groupBox_3, form->Btn_Start_3, form->Btn_Stop_3, form->Cmb_SelCam_3, form->Edit_BlockName_3,
         form->Chk_Autorun_3, form->Lbl_Status_3, form->Cmb_Resolution_3},
        {form->groupBox_4, form->Btn_Start_4, form->Btn_Stop_4, form->Cmb_SelCam_4, form->Edit_BlockName_4,
         form->Chk_Autorun_4, form->Lbl_Status_4, form->Cmb_Resolution_4},
        {form->groupBox_5, form->Btn_Start_5, form->Btn_Stop_5, form->Cmb_SelCam_5, form->Edit_BlockName_5,
         form->Chk_Autorun_5, form->Lbl_Status_5, form->Cmb_Resolution_5},
        {form->groupBox_6, form->Btn_Start_6, form->Btn_Stop_6, form->Cmb_SelCam_6, form->Edit_BlockName_6,
         form->Chk_Autorun_6, form->Lbl_Status_6, form->Cmb_Resolution_6},
        {form->groupBox_7, form->Btn_Start_7, form->Btn_Stop_7, form->Cmb_SelCam_7, form->Edit_BlockName_7,
         form->Chk_Autorun_7, form->Lbl_Status_7, form->Cmb_Resolution_7},
        {form->groupBox_8, form->Btn_Start_8, form->Btn_Stop_8, form->Cmb_SelCam_8, form->Edit_BlockName_8,
         form->Chk_Autorun_8, form->Lbl_Status_8, form->Cmb_Resolution_8},
    }};
    update();
    setWindowTitle(QString::fromLatin1(WindowTitle));

    // Discovery runs once per process: the only window is built once.
    if (cameraNames.size() < 2)
        discoverDevices();
    // Filling an empty list selects its first camera, which marks the set-up
    // changed and fills the channel's resolution list.
    for (const Panel& p : panels)
        p.camera->addItems(cameraNames);

    LoadConfiguration();

    const int cameras = static_cast<int>(cameraNames.size());
    if (cameras >= 1 && cameras < ChannelCount) {
        for (int channel = cameras + 1; channel <= ChannelCount; ++channel) {
            panel(channel).group->setEnabled(false);
            panel(channel).autorun->setCheckState(Qt::Unchecked);
        }
    }

    if (mergeStartStop) {
        for (const Panel& p : panels) {
            p.stop->hide();
            p.stop->move(p.start->pos());
        }
    }

    setUpWindowsCameras();

    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    if (runMinimized && !isMinimized())
        showMinimized();

    QTimer::singleShot(AutorunDelayMs, this, &Marlo_TestGui::slotAutorun);
}

Marlo_TestGui::~Marlo_TestGui()
{
    delete form;
}

void Marlo_TestGui::keyPressEvent(QKeyEvent*)
{
    // Swallowed: Escape must not close the feeder, Return must press no button.
}

void Marlo_TestGui::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void Marlo_TestGui::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

// Translators are installed after the window is built; retranslate its fixed
// texts but keep what the user and the channels have set.
void Marlo_TestGui::retranslate()
{
    QStringList blockNames;
    for (const Panel& p : panels)
        blockNames << p.blockName->text();
    form->retranslateUi(this);
    setWindowTitle(QString::fromLatin1(WindowTitle));
    for (int i = 0; i < ChannelCount; ++i) {
        const Panel& p = panels[i];
        p.blockName->setText(blockNames[i]);
        p.status->setText(p.stop->isEnabled() ? tr("Status: Running") : tr("Status: Stop"));
    }
}

void Marlo_TestGui::slot_Dirty()
{
    configDirty = true;
}

void Marlo_TestGui::slot_DirtyInt(int)
{
    configDirty = true;
}

void Marlo_TestGui::slot_Exit()
{
    done(1);
}

void Marlo_TestGui::slot_SaveConfiguration()
{
    SaveConfiguration();
}

void Marlo_TestGui::slot_Configuration()
{
    auto* dialog = new ConfigDialog(this);
    dialog->exec();
    delete dialog;
}

void Marlo_TestGui::slot_Help()
{
    auto* dialog = new HelpDialog(this);
    dialog->exec();
    delete dialog;
}

void Marlo_TestGui::slotAutorun()
{
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        if (panel(channel).autorun->checkState() == Qt::Checked)
            startChannel(channel);
    }
    if (runMinimized && !isMinimized())
        showMinimized();
}
