// Hides every registered device from this process: while it lives, the
// system device enumerator created in this process lists empty categories,
// so window tests see exactly the cameras they put into the lists.
#pragma once

#include <objbase.h>

class NoDevices
{
public:
    NoDevices();
    ~NoDevices();
    NoDevices(const NoDevices&) = delete;
    NoDevices& operator=(const NoDevices&) = delete;

private:
    DWORD cookie = 0;
};
