// The source's one video stream: its event queue and descriptor; samples
// are made by the source, which owns the reading state.
#pragma once

#include "dshow/unknown.h"
#include "mfsource/QueuedEventGenerator.h"

#include <mfidl.h>
#include <wrl/client.h>

#include <mutex>

namespace veltmf {

class VeltMediaSource;

class VeltMediaStream final : public CUnknown, public QueuedEventGenerator<IMFMediaStream>
{
public:
    // Holds a reference to the source until Shutdown, as streams do.
    static HRESULT Create(VeltMediaSource* source, VeltMediaStream** stream);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaStream
    STDMETHODIMP GetMediaSource(IMFMediaSource** source) override;
    STDMETHODIMP GetStreamDescriptor(IMFStreamDescriptor** descriptor) override;
    STDMETHODIMP RequestSample(IUnknown* token) override;

    // Called by the source under its lock.
    void SetDescriptor(IMFStreamDescriptor* descriptor);
    HRESULT QueueStreamEvent(MediaEventType type, const PROPVARIANT* value);
    HRESULT QueueSample(IMFSample* sample);
    void Shutdown();

private:
    explicit VeltMediaStream(VeltMediaSource* source, HRESULT* hr);
    // The source with a reference of the caller's own, or null after
    // Shutdown: a call into the source keeps it alive until it returns,
    // whatever Shutdown and the client's Release do meanwhile.
    Microsoft::WRL::ComPtr<VeltMediaSource> Owner();

    std::mutex m_descriptorLock;
    Microsoft::WRL::ComPtr<IMFStreamDescriptor> m_descriptor;
    std::mutex m_sourceLock;
    VeltMediaSource* m_source; // referenced until Shutdown, under m_sourceLock
};

} // namespace veltmf
