// The video capture devices that applications see: the system device
// enumerator's video input category.
#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

struct DeviceEntry
{
    std::wstring friendlyName;
    std::wstring monikerName;
};

// Every device of the category, in enumeration order; empty on failure.
std::vector<DeviceEntry> ListVideoDevices();

// Binds the first device whose friendly name equals name exactly.
// S_FALSE when there is no such device.
HRESULT OpenVideoDevice(const std::wstring& name, Microsoft::WRL::ComPtr<IBaseFilter>& filter);
