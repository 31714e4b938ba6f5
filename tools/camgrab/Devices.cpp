/*
 * Walks the system's video input category with one visitor loop, which both the listing and the
 * opening by name go through, so the two meet devices in the same order. COM must already be
 * initialised on the calling thread, or the enumerator cannot be created and the loop visits
 * nothing.
 */
#include "tools/camgrab/Devices.h"

#include <functional>

using Microsoft::WRL::ComPtr;

namespace {

std::wstring FriendlyName(IMoniker* moniker)
{
    ComPtr<IPropertyBag> bag;
    if (FAILED(
            moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(bag.GetAddressOf()))))
        return {};
    VARIANT value;
    VariantInit(&value);
    std::wstring name;
    if (SUCCEEDED(bag->Read(L"FriendlyName", &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal)
        name = value.bstrVal;
    // Frees the BSTR, which the VARIANT owns, so this has to follow the copy into name.
    VariantClear(&value);
    return name;
}

std::wstring MonikerName(IMoniker* moniker)
{
    LPOLESTR text = nullptr;
    std::wstring name;
    if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &text)) && text)
        name = text;
    // Null is accepted here, so a failed call needs no branch of its own.
    CoTaskMemFree(text);
    return name;
}

// Calls visit for each device moniker until it returns false.
void ForEachDevice(const std::function<bool(IMoniker*)>& visit)
{
    ComPtr<ICreateDevEnum> devices;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices))))
        return;
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty.
    if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return;
    ComPtr<IMoniker> moniker;
    // Drops the previous moniker before Next overwrites the pointer, which would otherwise leak a
    // reference per device.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        if (!visit(moniker.Get()))
            return;
    }
}

} // namespace

std::vector<DeviceEntry> ListVideoDevices()
{
    std::vector<DeviceEntry> list;
    ForEachDevice([&](IMoniker* moniker) {
        list.push_back({FriendlyName(moniker), MonikerName(moniker)});
        return true;
    });
    return list;
}

HRESULT OpenVideoDevice(const std::wstring& name, ComPtr<IBaseFilter>& filter)
{
    // Stays S_FALSE if no name matches, and also if the enumeration cannot start.
    HRESULT hr = S_FALSE;
    ForEachDevice([&](IMoniker* moniker) {
        if (FriendlyName(moniker) != name)
            return true;
        hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter,
                                   reinterpret_cast<void**>(filter.ReleaseAndGetAddressOf()));
        // Ends the search even when the bind failed: hr then carries that error, and a second
        // device of the same name is not tried.
        return false;
    });
    return hr;
}
