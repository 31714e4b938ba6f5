// The object a Media Foundation event carries (MENewStream's stream,
// MEMediaSample's sample), for the tests and the benchmarks that drive a
// source by its events.
#pragma once

#include <mfobjects.h>
#include <wrl/client.h>

namespace mftest {

// The event's object as `T`; null when it carries none or not a `T`.
template <typename T>
Microsoft::WRL::ComPtr<T> EventObject(IMFMediaEvent* event)
{
    Microsoft::WRL::ComPtr<T> object;
    PROPVARIANT value;
    PropVariantInit(&value);
    if (event && SUCCEEDED(event->GetValue(&value)) && value.vt == VT_UNKNOWN && value.punkVal)
        value.punkVal->QueryInterface(IID_PPV_ARGS(&object));
    PropVariantClear(&value);
    return object;
}

} // namespace mftest
