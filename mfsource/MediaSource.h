// The Media Foundation camera source of one channel: reads the channel's
// shared video block like the DirectShow camera does and delivers its frame
// (or the fallback picture) on one live video stream, at the writer's pace
// when it keeps a frame record, else 25 times a second.
#pragma once

#include "dshow/unknown.h"
#include "mfsource/QueuedEventGenerator.h"

#include "mfsource/KsControl.h"
#include "mfsource/SampleBufferPool.h"
#include "mfsource/StreamFormats.h"
#include "reader/BlockReader.h"

#include <windows.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltmf {

class VeltMediaStream;

class VeltMediaSource : public CUnknown,
                        public QueuedEventGenerator<IMFMediaSourceEx>,
                        public IMFGetService,
                        public KsControl
{
public:
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaSource
    STDMETHODIMP GetCharacteristics(DWORD* characteristics) override;
    STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor) override;
    STDMETHODIMP Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                       const PROPVARIANT* startPosition) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Shutdown() override;

    // IMFMediaSourceEx
    STDMETHODIMP GetSourceAttributes(IMFAttributes** attributes) override;
    STDMETHODIMP GetStreamAttributes(DWORD streamId, IMFAttributes** attributes) override;
    STDMETHODIMP SetD3DManager(IUnknown* manager) override;

    // IMFGetService: no services; the Frame Server asks and takes no for an answer.
    STDMETHODIMP GetService(REFGUID service, REFIID riid, void** object) override;

    // IKsControl: no property sets of our own.
    STDMETHODIMP KsProperty(KsIdentifier* property, ULONG propertyLength, void* data, ULONG dataLength,
                            ULONG* returned) override;
    STDMETHODIMP KsMethod(KsIdentifier* method, ULONG methodLength, void* data, ULONG dataLength,
                          ULONG* returned) override;
    STDMETHODIMP KsEvent(KsIdentifier* event, ULONG eventLength, void* data, ULONG dataLength,
                         ULONG* returned) override;

    // From the stream (which holds a reference to the source meanwhile).
    HRESULT RequestSample(IUnknown* token);

private:
    enum class State
    {
        Stopped,
        Started,
        Paused,
        ShutDown
    };

protected:
    // Made through KitCreateInstance as the class of one channel
    // (mfsource/Module.cpp); Media Foundation objects are never aggregated.
    VeltMediaSource(int channel, LPUNKNOWN outer, HRESULT* hr);
    ~VeltMediaSource() override;

private:
    std::wstring BlockName() const;
    HRESULT BuildPresentation();
    HRESULT StartStreaming(IMFPresentationDescriptor* descriptor, bool* selected);
    HRESULT ServePausedRequests();
    HRESULT HoldUntilStartLocked(IUnknown* token); // answered after the next Start
    void StopStreaming();
    // The sample for one request, filled without the source's lock.
    HRESULT MakeSample(const Offer& offer, LONGLONG pictureTime, IUnknown* token, IMFSample** sample);
    LONGLONG PresentationTimeLocked() const;
    HRESULT QueueStampedLocked(const Offer& offer, IMFSample* sample);

    mutable std::mutex m_lock;
    State m_state = State::Stopped;
    int m_channel;
    Microsoft::WRL::ComPtr<IMFAttributes> m_attributes;
    Microsoft::WRL::ComPtr<IMFAttributes> m_streamAttributes;
    Microsoft::WRL::ComPtr<IMFPresentationDescriptor> m_presentation;
    VeltMediaStream* m_stream = nullptr;       // one reference, released at Shutdown
    std::optional<SharedVideoHeader> m_header; // snapshot behind the offers
    std::vector<Offer> m_offers;

    // Streaming state, from Start to Stop, under m_lock.
    bool m_streamActive = false; // selected at the last Start
    Offer m_current{};
    uint64_t m_run = 0;          // counts Starts from stopped and Stops: a request belongs to one run
    LONGLONG m_nextSlotTime = 0; // fixed pace: the next sample's time
    uint64_t m_runStartUs = 0;   // following the writer: times from the clock...
    uint64_t m_pausedUs = 0;     // ...less the time spent paused
    uint64_t m_pauseBeganUs = 0;
    LONGLONG m_lastSampleTime = -1;
    std::deque<Microsoft::WRL::ComPtr<IUnknown>> m_pausedRequests;

    // The reader; requests are served one at a time under m_deliveryLock,
    // never under m_lock, so Stop, Pause and Shutdown wait for no sample.
    std::mutex m_deliveryLock;
    blockreader::BlockReader m_reader;
    std::shared_ptr<SampleBufferPool> m_buffers; // outlives the source while clients hold its buffers
    std::atomic<bool> m_firstOfRun{true};        // the run's first sample goes out at once
};

} // namespace veltmf
