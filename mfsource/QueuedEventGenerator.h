// IMFMediaEventGenerator answered by a Media Foundation event queue, as the
// source and its stream both answer it.
#pragma once

#include <mfidl.h>
#include <mfobjects.h>
#include <wrl/client.h>

namespace veltmf {

template <typename Interface>
class QueuedEventGenerator : public Interface
{
public:
    // The queue answers MF_E_SHUTDOWN by itself once shut down.
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override { return m_queue->GetEvent(flags, event); }
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override
    {
        return m_queue->BeginGetEvent(callback, state);
    }
    STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override
    {
        return m_queue->EndGetEvent(result, event);
    }
    STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                            const PROPVARIANT* value) override
    {
        return m_queue->QueueEventParamVar(type, extendedType, status, value);
    }

protected:
    Microsoft::WRL::ComPtr<IMFMediaEventQueue> m_queue;
};

} // namespace veltmf
