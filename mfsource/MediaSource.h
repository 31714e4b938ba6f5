// The Media Foundation camera source of one channel: reads the channel's
// shared video block like the DirectShow camera does and delivers its frame
// (or the fallback picture) on one live video stream, 25 times a second.
#pragma once

#include "dshow/unknown.h"

#include "camera/FallbackPicture.h"
#include "mfsource/BlockReader.h"
#include "mfsource/KsControl.h"
#include "mfsource/StreamFormats.h"

#include <windows.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltmf {

class VeltMediaStream;

class VeltMediaSource final : public CUnknown, public IMFMediaSourceEx, public IMFGetService, public KsControl
{
public:
    static CUnknown *WINAPI CreateInstance(int channel, LPUNKNOWN outer, HRESULT *hr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    // IMFMediaEventGenerator
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent **event) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback *callback, IUnknown *state) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult *result, IMFMediaEvent **event) override;
    STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                            const PROPVARIANT *value) override;

    // IMFMediaSource
    STDMETHODIMP GetCharacteristics(DWORD *characteristics) override;
    STDMETHODIMP CreatePresentationDescriptor(IMFPresentationDescriptor **descriptor) override;
    STDMETHODIMP Start(IMFPresentationDescriptor *descriptor, const GUID *timeFormat,
                       const PROPVARIANT *startPosition) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Shutdown() override;

    // IMFMediaSourceEx
    STDMETHODIMP GetSourceAttributes(IMFAttributes **attributes) override;
    STDMETHODIMP GetStreamAttributes(DWORD streamId, IMFAttributes **attributes) override;
    STDMETHODIMP SetD3DManager(IUnknown *manager) override;

    // IMFGetService: no services; the Frame Server asks and takes no for an answer.
    STDMETHODIMP GetService(REFGUID service, REFIID riid, void **object) override;

    // IKsControl: no property sets of our own.
    STDMETHODIMP KsProperty(KsIdentifier *property, ULONG propertyLength, void *data, ULONG dataLength,
                            ULONG *returned) override;
    STDMETHODIMP KsMethod(KsIdentifier *method, ULONG methodLength, void *data, ULONG dataLength,
                          ULONG *returned) override;
    STDMETHODIMP KsEvent(KsIdentifier *event, ULONG eventLength, void *data, ULONG dataLength,
                         ULONG *returned) override;

    // From the stream.
    HRESULT RequestSample(IUnknown *token);

private:
    enum class State { Stopped, Started, Paused, ShutDown };

    VeltMediaSource(int channel, LPUNKNOWN outer, HRESULT *hr);
    ~VeltMediaSource() override;

    std::wstring BlockName() const;
    HRESULT BuildPresentation();
    HRESULT StartStreaming(IMFPresentationDescriptor *descriptor, bool *selected);
    HRESULT DeliverLocked(IUnknown *token, LONGLONG sampleTime);
    void FillFrame(BYTE *buffer, DWORD size, LONGLONG sampleTime);
    void StopStreaming();

    mutable std::mutex lock_;
    State state_ = State::Stopped;
    int channel_;
    Microsoft::WRL::ComPtr<IMFMediaEventQueue> queue_;
    Microsoft::WRL::ComPtr<IMFAttributes> attributes_;
    Microsoft::WRL::ComPtr<IMFAttributes> streamAttributes_;
    Microsoft::WRL::ComPtr<IMFPresentationDescriptor> presentation_;
    VeltMediaStream *stream_ = nullptr; // one reference, released at Shutdown
    std::optional<SharedVideoHeader> header_;   // snapshot behind the offers
    std::vector<Offer> offers_;

    // Streaming state, from Start to Stop.
    bool streamActive_ = false;  // selected at the last Start
    Offer current_{};
    BlockReader block_;
    std::unique_ptr<tamsel::CFallbackPicture> fallback_;
    uint8_t fallbackColour_[4] = {};
    int fallbackPixelSize_ = 0;
    LONGLONG nextSampleTime_ = 0;
    ULONGLONG startTick_ = 0;
    std::deque<Microsoft::WRL::ComPtr<IUnknown>> pausedRequests_;
};

} // namespace veltmf
