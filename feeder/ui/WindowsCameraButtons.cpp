// The main window's Windows 11 camera buttons, one per channel panel.
#include "feeder/ui/Marlo_TestGui.h"

#include "feeder/log/Log.h"
#include "feeder/ui/WindowsCameras.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QToolButton>

namespace {

constexpr int kButtonWidth = 230;
constexpr int kButtonHeight = 16;

// Follows the form's naming: channel 1 has no suffix, channel 3 gets "_3" as in Btn_Start_3.
QString Suffix(int channel)
{
    return channel == 1 ? QString() : QStringLiteral("_%1").arg(channel);
}

} // namespace

// Creates one button per panel, owned by the panel's group box. Where the API is absent the
// pointers stay null, which showWindowsCameras relies on to skip them.
void Marlo_TestGui::setUpWindowsCameras()
{
    if (!wincam::ApiPresent())
        return; // Windows 10 and older: no virtual cameras, nothing to show
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        QGroupBox* group = panel(channel).group;
        auto* button = new QToolButton(group);
        button->setObjectName(QStringLiteral("Btn_WinCamera") + Suffix(channel));
        button->setAutoRaise(true);
        // Right-aligned with a 10 pixel gap: in a group 400 wide the button starts at 400 - 230 -
        // 10 = 160. It is computed once, so the group must already have its width.
        button->setGeometry(group->width() - kButtonWidth - 10, 0, kButtonWidth, kButtonHeight);
        // The channel is captured by value because the loop variable is gone by the time of a
        // click.
        connect(button, &QToolButton::clicked, this, [this, channel] { changeWindowsCamera(channel); });
        m_windowsCameraButtons[channel - 1] = button;
    }
    showWindowsCameras();
}

// Replaces the remembered set with a fresh list, and blocks while vcamctl runs. A failed list
// comes back empty, so the buttons then read "not registered".
void Marlo_TestGui::showWindowsCameras()
{
    m_registeredWindowsCameras = wincam::RegisteredChannels();
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        QToolButton* button = m_windowsCameraButtons[channel - 1];
        if (!button)
            continue;
        const bool registered = m_registeredWindowsCameras.contains(channel);
        button->setText(registered ? tr("Windows 11 camera: registered") : tr("Windows 11 camera: not registered"));
        button->setToolTip(registered ? tr("Remove this channel's camera for Media Foundation applications")
                                      : tr("Register this channel as a camera for Media Foundation applications "
                                           "(the Camera app, video calls); needs administrator rights"));
    }
}

void Marlo_TestGui::changeWindowsCamera(int channel)
{
    // The direction follows the last refresh, the same state the button's text shows, so the
    // question matches what the user clicked.
    const bool registered = m_registeredWindowsCameras.contains(channel);
    const auto action = registered ? wincam::Action::Remove : wincam::Action::Register;
    const QString question =
        registered ? tr("Remove Velt Virtual camera %1 from the Windows 11 cameras?").arg(channel)
                   : tr("Register Velt Virtual camera %1 as a Windows 11 camera for all users?").arg(channel);
    if (QMessageBox::question(this, QStringLiteral("Orvane"),
                              question + QLatin1Char('\n') + tr("This needs administrator rights.")) !=
        QMessageBox::Yes)
        return;
    const wincam::Outcome outcome = wincam::RunElevated(action, channel);
    const QString result = wincam::Describe(action, channel, outcome);
    const QString line = QStringLiteral("Windows 11 camera of channel %1: %2").arg(channel).arg(result);
    LogMessage(line.toLocal8Bit().constData(), int(Info) + LogSendNow);
    QMessageBox::information(this, QStringLiteral("Orvane"), result);
    // Asked again whatever the outcome, so the button shows what the system lists and not what the
    // action was expected to do.
    showWindowsCameras();
}
