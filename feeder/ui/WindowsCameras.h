// The channels' Windows 11 virtual cameras as the feeder shows them: whether
// each is registered (what "vcamctl list" finds), and registering or removing
// one through vcamctl run with administrator rights. Only where the system
// has the virtual-camera API (MFCreateVirtualCamera, Windows 11).
#pragma once

#include <QSet>
#include <QString>

namespace wincam {

bool ApiPresent();

// The channels whose "Velt Virtual camera N" a "vcamctl list" output names.
QSet<int> ListedChannels(const QString& listOutput);
// The channels registered now (runs vcamctl list; no rights needed).
QSet<int> RegisteredChannels();

enum class Action
{
    Register,
    Remove
};

struct Outcome
{
    bool started = false;    // vcamctl ran (the user agreed to the elevation)
    unsigned long error = 0; // why it did not start
    unsigned long exitCode = 0;
};

// Runs "vcamctl register N" or "vcamctl unregister N" elevated and waits.
Outcome RunElevated(Action action, int channel);
// What to tell the user about an outcome.
QString Describe(Action action, int channel, const Outcome& outcome);

} // namespace wincam
