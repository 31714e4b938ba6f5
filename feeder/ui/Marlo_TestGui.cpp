/*
 * Builds the eight channel panels, restores their settings and starts the channels marked for
 * autorun. The constructor fixes the order: widgets, panel table, camera lists, settings file,
 * then whatever depends on the loaded options. Starting is left to a timer, so it happens once the
 * event loop runs. Later changes only set configDirty, which SaveConfiguration checks and the
 * configuration dialog shares. Channels are numbered from 1, while the arrays behind them start at
 * 0.
 */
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

Marlo_TestGui::Marlo_TestGui(QWidget* parent) : QDialog(parent), m_form(new Ui::OutputGen)
{
    m_form->setupUi(this);
    // The entries are matched to Panel's members by position, so each row must keep the declared
    // order; swapped Start and Stop buttons would still compile. Rows stand in channel order
    // because panel(n) reads entry n - 1.
    m_panels = {{
        {m_form->groupBox, m_form->Btn_Start, m_form->Btn_Stop, m_form->Cmb_SelCam, m_form->Edit_BlockName,
         m_form->Chk_Autorun, m_form->Lbl_Status, m_form->Cmb_Resolution_1},
        {m_form->groupBox_2, m_form->Btn_Start_2, m_form->Btn_Stop_2, m_form->Cmb_SelCam_2, m_form->Edit_BlockName_2,
         m_form->Chk_Autorun_2, m_form->Lbl_Status_2, m_form->Cmb_Resolution_2},
        {m_form->groupBox_3, m_form->Btn_Start_3, m_form->Btn_Stop_3, m_form->Cmb_SelCam_3, m_form->Edit_BlockName_3,
         m_form->Chk_Autorun_3, m_form->Lbl_Status_3, m_form->Cmb_Resolution_3},
        {m_form->groupBox_4, m_form->Btn_Start_4, m_form->Btn_Stop_4, m_form->Cmb_SelCam_4, m_form->Edit_BlockName_4,
         m_form->Chk_Autorun_4, m_form->Lbl_Status_4, m_form->Cmb_Resolution_4},
        {m_form->groupBox_5, m_form->Btn_Start_5, m_form->Btn_Stop_5, m_form->Cmb_SelCam_5, m_form->Edit_BlockName_5,
         m_form->Chk_Autorun_5, m_form->Lbl_Status_5, m_form->Cmb_Resolution_5},
        {m_form->groupBox_6, m_form->Btn_Start_6, m_form->Btn_Stop_6, m_form->Cmb_SelCam_6, m_form->Edit_BlockName_6,
         m_form->Chk_Autorun_6, m_form->Lbl_Status_6, m_form->Cmb_Resolution_6},
        {m_form->groupBox_7, m_form->Btn_Start_7, m_form->Btn_Stop_7, m_form->Cmb_SelCam_7, m_form->Edit_BlockName_7,
         m_form->Chk_Autorun_7, m_form->Lbl_Status_7, m_form->Cmb_Resolution_7},
        {m_form->groupBox_8, m_form->Btn_Start_8, m_form->Btn_Stop_8, m_form->Cmb_SelCam_8, m_form->Edit_BlockName_8,
         m_form->Chk_Autorun_8, m_form->Lbl_Status_8, m_form->Cmb_Resolution_8},
    }};
    update();
    setWindowTitle(QString::fromLatin1(WindowTitle));

    // Discovery runs once per process: the only window is built once.
    if (cameraNames.size() < 2)
        discoverDevices();
    // Filling an empty list selects its first camera, which marks the set-up
    // changed and fills the channel's resolution list.
    for (const Panel& p : m_panels)
        p.camera->addItems(cameraNames);

    LoadConfiguration();

    const int cameras = static_cast<int>(cameraNames.size());
    // With 3 cameras, channels 4 to 8 are disabled. This comes after loading so that an autorun
    // tick from the settings cannot start a channel that has no camera. With no cameras at all the
    // panels stay enabled.
    if (cameras >= 1 && cameras < ChannelCount) {
        for (int channel = cameras + 1; channel <= ChannelCount; ++channel) {
            panel(channel).group->setEnabled(false);
            panel(channel).autorun->setCheckState(Qt::Unchecked);
        }
    }

    // Stop is placed exactly over Start, so the pair takes up one button's place. The option comes
    // from the settings file, hence after LoadConfiguration.
    if (mergeStartStop) {
        for (const Panel& p : m_panels) {
            p.stop->hide();
            p.stop->move(p.start->pos());
        }
    }

    setUpWindowsCameras();

    // Changing window flags hides a window in Qt, so this must come before showMinimized.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    if (runMinimized && !isMinimized())
        showMinimized();

    QTimer::singleShot(AutorunDelayMs, this, &Marlo_TestGui::slotAutorun);
}

Marlo_TestGui::~Marlo_TestGui()
{
    delete m_form;
}

void Marlo_TestGui::keyPressEvent(QKeyEvent*)
{
    // Swallowed: Escape must not close the feeder, Return must press no button.
}

void Marlo_TestGui::closeEvent(QCloseEvent* event)
{
    // QDialog's own handler, which goes through reject(), is not called; accepting the event is
    // enough to close.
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
    // retranslateUi writes the form's own texts back into the widgets, so the block names are
    // saved first and restored by index.
    QStringList blockNames;
    for (const Panel& p : m_panels)
        blockNames << p.blockName->text();
    m_form->retranslateUi(this);
    setWindowTitle(QString::fromLatin1(WindowTitle));
    for (int i = 0; i < ChannelCount; ++i) {
        const Panel& p = m_panels[i];
        p.blockName->setText(blockNames[i]);
        // The running state is read from the Stop button, so Stop must be enabled exactly while
        // its channel runs.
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
    // The dialog edits this window's public options directly. It is deleted here because its
    // parent would otherwise keep it until the main window goes.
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
    // The window may have been shown at normal size since the constructor minimized it, so the
    // option is applied again.
    if (runMinimized && !isMinimized())
        showMinimized();
}
