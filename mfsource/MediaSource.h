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
    static CUnknown* WINAPI CreateInstance(int channel, LPUNKNOWN outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMFMediaEventGenerator
    STDMETHODIMP GetEvent(DWORD flags, IMFMediaEvent** event) override;
    STDMETHODIMP BeginGetEvent(IMFAsyncCallback* callback, IUnknown* state) override;
    STDMETHODIMP EndGetEvent(IMFAsyncResult* result, IMFMediaEvent** event) override;
    STDMETHODIMP QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                            const PROPVARIANT* value) override;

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

    // From the stream.
    HRESULT RequestSample(IUnknown* token);

private:
    enum class State
    {
        Stopped,
        Started,
        Paused,
        ShutDown
    };

    VeltMediaSource(int channel, LPUNKNOWN outer, HRESULT* hr);
    ~VeltMediaSource() override;

    std::wstring BlockName() const;
    HRESULT BuildPresentation();
    HRESULT StartStreaming(IMFPresentationDescriptor* descriptor, bool* selected);
    HRESULT DeliverLocked(IUnknown* token, LONGLONG sampleTime);
    void FillFrame(BYTE* buffer, DWORD size, LONGLONG sampleTime);
    void StopStreaming();

    mutable std::mutex m_lock;
    State m_state = State::Stopped;
    int m_channel;
    Microsoft::WRL::ComPtr<IMFMediaEventQueue> m_queue;
    Microsoft::WRL::ComPtr<IMFAttributes> m_attributes;
    Microsoft::WRL::ComPtr<IMFAttributes> m_streamAttributes;
    Microsoft::WRL::ComPtr<IMFPresentationDescriptor> m_presentation;
    VeltMediaStream* m_stream = nullptr;       // one reference, released at Shutdown
    std::optional<SharedVideoHeader> m_header; // snapshot behind the offers
    std::vector<Offer> m_offers;

    // Streaming state, from Start to Stop.
    bool m_streamActive = false; // selected at the last Start
    Offer m_current{};
    BlockReader m_block;
    std::unique_ptr<tamsel::CFallbackPicture> m_fallback;
    uint8_t m_fallbackColour[4] = {};
    int m_fallbackPixelSize = 0;
    LONGLONG m_nextSampleTime = 0;
    ULONGLONG m_startTick = 0;
    std::deque<Microsoft::WRL::ComPtr<IUnknown>> m_pausedRequests;
};

} // namespace veltmf
