// Starting, stopping and re-equipping the channels of the main window.
#include "feeder/ui/Marlo_TestGui.h"

#include "feeder/capture/Discovery.h"
#include "feeder/log/Log.h"
#include "feeder/capture/VideoChains.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <oleauto.h>

namespace {

// Hands the block name to the renderer, which refuses a name it cannot use
// (an empty one among them) and would then keep writing its previous block.
HRESULT nameRendererBlock(ISharedMemConfig* config, const QString& blockName)
{
    // SysAllocString copies the text, so the string belongs to this function and is freed after
    // the call whether or not the name was accepted.
    BSTR name = SysAllocString(reinterpret_cast<const OLECHAR*>(blockName.utf16()));
    if (!name)
        return E_OUTOFMEMORY;
    const HRESULT hr = config->SetBlockName(name);
    SysFreeString(name);
    return hr;
}

// The channel (1 to 8) whose running renderer writes `blockName`, or 0.
// Windows names ignore case, so the comparison does too.
int channelWritingBlock(int chainIndex, const QString& blockName)
{
    for (int other = 0; other < ChainCount; ++other) {
        const VideoChain& chain = videoChains[other];
        // The channel itself is skipped, so it can start again under its own name. Stopped
        // channels do not hold on to their names.
        if (other == chainIndex || chain.state != VideoChain::Running || !chain.rendererConfig)
            continue;
        BSTR name = nullptr;
        if (FAILED(chain.rendererConfig->GetBlockName(&name)))
            continue;
        // A null BSTR counts as an empty string, and SysFreeString accepts null.
        const QString written = QString::fromWCharArray(name ? name : L"");
        SysFreeString(name);
        if (written.compare(blockName, Qt::CaseInsensitive) == 0)
            return other + 1;
    }
    return 0;
}

void logLine(int level, const QString& text)
{
    // With the text first, the constructor that takes the body unchanged is chosen, so a percent
    // sign in a camera or block name is not read as a format. LogSendNow sends it while the
    // temporary byte array still exists.
    LogMessage(text.toLocal8Bit().constData(), level + LogSendNow);
}

// Compares against the camera already stored in this chain, so startChain must call setCamera
// first.
bool cameraRunsElsewhere(int chainIndex)
{
    const VideoChain& chain = videoChains[chainIndex];
    for (int other = 0; other < ChainCount; ++other) {
        if (other == chainIndex)
            continue;
        const VideoChain& candidate = videoChains[other];
        if (candidate.state == VideoChain::Running && sameCamera(candidate.camera.Get(), chain.camera.Get()))
            return true;
    }
    return false;
}

} // namespace

void Marlo_TestGui::refuseStart(const QString& text)
{
    QMessageBox::warning(this, tr("Orvane"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

// Checks everything before running and stops at the first obstacle. False means the user has
// already been told why, so the caller shows nothing more. The boxes are locked only after
// success, so a refused start leaves them editable.
bool Marlo_TestGui::startChain(int chainIndex, const QString& blockName, QComboBox* cameraBox, QComboBox* resolutionBox)
{
    VideoChain& chain = videoChains[chainIndex];
    const int cameraIndex = cameraBox->currentIndex();
    const int capabilityIndex = resolutionBox->currentIndex();

    if (!chain.renderer || !chain.rendererConfig) {
        refuseStart(tr("Cannot start generator %1, missing transmitter.").arg(chainIndex));
        return false;
    }
    // A channel writes only the block it was told: never another channel's,
    // never the renderer's previous one.
    if (const int writer = channelWritingBlock(chainIndex, blockName)) {
        // The three values are filled in by one arg call, so a "%3" typed into a block name is not
        // replaced in turn.
        logLine(Error, QStringLiteral("Virtual camera #%1 not started: block \"%2\" is written by channel %3.")
                           .arg(QString::number(chainIndex + 1), blockName, QString::number(writer)));
        refuseStart(tr("Block name \"%1\" is already used by channel %2.").arg(blockName, QString::number(writer)));
        return false;
    }
    // The name is set before the camera is checked, and a later refusal does not restore the old
    // one. channelWritingBlock ignores it as long as this channel is not running.
    const HRESULT named = nameRendererBlock(chain.rendererConfig.Get(), blockName);
    if (FAILED(named)) {
        // The cast prints the code as unsigned hexadecimal, for example 80070057h.
        const QString error = QString::number(static_cast<quint32>(named), 16);
        logLine(Error,
                QStringLiteral("Virtual camera #%1 not started: the transmitter refuses block name \"%2\", error %3h.")
                    .arg(QString::number(chainIndex + 1), blockName, error));
        refuseStart(tr("Cannot use block name \"%1\" for channel %2, error %3h.")
                        .arg(blockName, QString::number(chainIndex + 1), error));
        return false;
    }

    // An empty camera box reports -1, which this test refuses before the index reaches
    // cameraFilters.
    if (cameraIndex < 0 || cameraIndex >= static_cast<int>(cameraFilters.size())) {
        refuseStart(tr("Invalid camera index %1.").arg(cameraIndex));
        return false;
    }
    if (!chain.setCamera(cameraFilters[cameraIndex])) {
        refuseStart(tr("Cannot set given camera for chain %1.").arg(chainIndex));
        return false;
    }
    if (!chain.camera) {
        refuseStart(tr("Missing camera for video source for chain %1.").arg(chainIndex));
        return false;
    }
    if (!chain.renderer) {
        refuseStart(tr("Missing target renderer for video source for chain %1.").arg(chainIndex));
        return false;
    }
    // Has to follow setCamera, because the comparison reads the camera just stored in the chain.
    if (cameraRunsElsewhere(chainIndex)) {
        refuseStart(tr("One camera must not run twice."));
        return false;
    }

    chain.setVideoFormat(capabilityIndex);

    const HRESULT hr = chain.buildAndRun();
    if (FAILED(hr)) {
        refuseStart(tr("Cannot run video chain %1, error %2h.")
                        .arg(QString::number(chainIndex), QString::number(static_cast<quint32>(hr), 16)));
        return false;
    }

    // The choice stays locked while the chain runs. startChannel locks the block name as well, and
    // stopChannel releases all three.
    cameraBox->setEnabled(false);
    resolutionBox->setEnabled(false);
    return true;
}

// Buttons at the same height, or merged by setting, share one place, so the one that cannot be
// used is hidden. Otherwise both stay visible and only their enabled state changes. showStopped is
// the mirror image.
void Marlo_TestGui::showRunning(QPushButton* start, QPushButton* stop, QLabel* label)
{
    stop->setEnabled(true);
    start->setEnabled(false);
    if (mergeStartStop || start->y() == stop->y())
        start->hide();
    stop->show();
    if (label)
        label->setText(tr("Status: Running"));
}

void Marlo_TestGui::showStopped(QPushButton* start, QPushButton* stop, QLabel* label)
{
    stop->setEnabled(false);
    start->setEnabled(true);
    if (mergeStartStop || start->y() == stop->y())
        stop->hide();
    start->show();
    if (label)
        label->setText(tr("Status: Stop"));
}

// Channels count from 1 and chains from 0, so channel 3 runs videoChains[2]. The window changes
// only after startChain succeeds.
void Marlo_TestGui::startChannel(int channel)
{
    const Panel& p = panel(channel);
    if (!startChain(channel - 1, p.blockName->text(), p.camera, p.resolution))
        return;
    showRunning(p.start, p.stop, p.status);
    p.blockName->setEnabled(false);
    // The channel number is filled in before the second half is joined on, because both halves use
    // %1. Channel 3 gives "Starting virtual camera #3 %0 -> %1 R:%2.", whose three places are then
    // filled together.
    const QString line = QStringLiteral("Starting virtual camera #%1 ").arg(channel) + QStringLiteral("%0 -> %1 R:%2.");
    LogMessage(
        line.arg(p.camera->currentText(), p.blockName->text(), p.resolution->currentText()).toLocal8Bit().constData(),
        int(Info) + LogSendNow);
}

void Marlo_TestGui::stopChannel(int channel)
{
    const Panel& p = panel(channel);
    VideoChain& chain = videoChains[channel - 1];
    const HRESULT hr = chain.stop();
    // A camera that refuses to stop keeps the chain, and the renderer, running.
    if (FAILED(hr) && chain.state == VideoChain::Running) {
        const QString error = QString::number(static_cast<quint32>(hr), 16);
        logLine(Error, QStringLiteral("Virtual camera #%1 did not stop, error %2h; it keeps running.")
                           .arg(QString::number(channel), error));
        QMessageBox::warning(
            this, tr("Orvane"),
            tr("Cannot stop channel %1, error %2h. It keeps running.").arg(QString::number(channel), error),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    showStopped(p.start, p.stop, p.status);
    // Undoes the locks set by startChain and startChannel, so that the next start can use another
    // camera, format or name.
    p.camera->setEnabled(true);
    p.blockName->setEnabled(true);
    p.resolution->setEnabled(true);
    const QString line = QStringLiteral("Stopping virtual camera #%1 ").arg(channel) + QStringLiteral("%0 -> %1.");
    LogMessage(line.arg(p.camera->currentText(), p.blockName->text()).toLocal8Bit().constData(),
               int(Info) + LogSendNow);
}

void Marlo_TestGui::changeCamera(int channel, int index)
{
    QComboBox* resolution = panel(channel).resolution;
    // Cleared first, so an index without formats, such as -1, leaves the list empty instead of
    // showing the previous camera's formats.
    resolution->clear();
    if (index >= 0 && index < cameraFormats.size())
        resolution->addItems(cameraFormats[index]);
}

// The start and stop slots carry no channel argument, so each one fixes its own number and leaves
// the work to startChannel or stopChannel.
void Marlo_TestGui::slot_Start1()
{
    startChannel(1);
}
void Marlo_TestGui::slot_Start2()
{
    startChannel(2);
}
void Marlo_TestGui::slot_Start3()
{
    startChannel(3);
}
void Marlo_TestGui::slot_Start4()
{
    startChannel(4);
}
void Marlo_TestGui::slot_Start5()
{
    startChannel(5);
}
void Marlo_TestGui::slot_Start6()
{
    startChannel(6);
}
void Marlo_TestGui::slot_Start7()
{
    startChannel(7);
}
void Marlo_TestGui::slot_Start8()
{
    startChannel(8);
}

void Marlo_TestGui::slot_Stop1()
{
    stopChannel(1);
}
void Marlo_TestGui::slot_Stop2()
{
    stopChannel(2);
}
void Marlo_TestGui::slot_Stop3()
{
    stopChannel(3);
}
void Marlo_TestGui::slot_Stop4()
{
    stopChannel(4);
}
void Marlo_TestGui::slot_Stop5()
{
    stopChannel(5);
}
void Marlo_TestGui::slot_Stop6()
{
    stopChannel(6);
}
void Marlo_TestGui::slot_Stop7()
{
    stopChannel(7);
}
void Marlo_TestGui::slot_Stop8()
{
    stopChannel(8);
}

// IDX is passed on unchecked in these slots, because changeCamera tests its range.
void Marlo_TestGui::slot_Ch1_CamChange(int IDX)
{
    changeCamera(1, IDX);
}
void Marlo_TestGui::slot_Ch2_CamChange(int IDX)
{
    changeCamera(2, IDX);
}
void Marlo_TestGui::slot_Ch3_CamChange(int IDX)
{
    changeCamera(3, IDX);
}
void Marlo_TestGui::slot_Ch4_CamChange(int IDX)
{
    changeCamera(4, IDX);
}
void Marlo_TestGui::slot_Ch5_CamChange(int IDX)
{
    changeCamera(5, IDX);
}
void Marlo_TestGui::slot_Ch6_CamChange(int IDX)
{
    changeCamera(6, IDX);
}
void Marlo_TestGui::slot_Ch7_CamChange(int IDX)
{
    changeCamera(7, IDX);
}
void Marlo_TestGui::slot_Ch8_CamChange(int IDX)
{
    changeCamera(8, IDX);
}
