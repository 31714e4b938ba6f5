// Finding a filter's pins, as the tools and tests that build graphs do.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <wrl/client.h>

namespace sharedvideo {

// The filter's first pin, whatever its direction.
inline Microsoft::WRL::ComPtr<IPin> FirstPin(IBaseFilter* filter)
{
    Microsoft::WRL::ComPtr<IEnumPins> pins;
    Microsoft::WRL::ComPtr<IPin> pin;
    if (SUCCEEDED(filter->EnumPins(&pins)) && pins->Next(1, &pin, nullptr) == S_OK)
        return pin;
    return nullptr;
}

// The filter's first pin of the given direction.
inline Microsoft::WRL::ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted)
{
    Microsoft::WRL::ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    Microsoft::WRL::ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted)
            return pin;
    }
    return nullptr;
}

} // namespace sharedvideo
