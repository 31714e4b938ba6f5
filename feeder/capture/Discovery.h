// Capture devices found once at start-up, and each chain's renderer.
//
// The three lists are parallel by camera index, in the order the system
// device enumerator returned the devices; that index is also the position
// in every camera combo box.
#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

// Display name of each camera, unique within the list.
extern QStringList cameraNames;
// Format entry of every stream capability of each camera's first pin;
// element k describes capability index k.
extern QList<QStringList> cameraFormats;
// The capture filter object of each camera, held until exit.
extern std::vector<Microsoft::WRL::ComPtr<IBaseFilter>> cameraFilters;

// Fills the three lists and gives each of the eight chains its own
// "SharedMem server" renderer. Problems are only logged.
void discoverDevices();
