#include "mfsource/MediaSource.h"

#include "camera/ChannelTable.h"
#include "mfsource/DeviceStreamAttributes.h"
#include "mfsource/MFChannels.h"
#include "mfsource/MediaStream.h"
#include "reader/BlockMapping.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>
#include <new>

using Microsoft::WRL::ComPtr;

namespace veltmf {

namespace {

HRESULT SetDeviceStreamAttributes(IMFAttributes* attributes)
{
    HRESULT hr = attributes->SetGUID(kDeviceStreamCategory, kPinCategoryCapture);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(kDeviceStreamId, 0);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(kDeviceStreamFrameServerShared, TRUE);
    if (SUCCEEDED(hr))
        hr = attributes->SetUINT32(kDeviceStreamFrameSourceTypes, kFrameSourceTypeColor);
    return hr;
}

PROPVARIANT TimeValue(LONGLONG time)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_I8;
    value.hVal.QuadPart = time;
    return value;
}

} // namespace

VeltMediaSource::VeltMediaSource(int channel, LPUNKNOWN outer, HRESULT* hr)
    : CUnknown(L"Velt media source", outer, hr), m_channel(channel)
{
    if (outer) {
        if (hr)
            *hr = CLASS_E_NOAGGREGATION;
        return;
    }
    try {
        m_buffers = std::make_shared<SampleBufferPool>();
    } catch (const std::bad_alloc&) {
        if (hr)
            *hr = E_OUTOFMEMORY;
        return;
    }
    HRESULT result = MFCreateEventQueue(&m_queue);
    if (SUCCEEDED(result))
        result = MFCreateAttributes(&m_attributes, 2);
    if (SUCCEEDED(result))
        result = m_attributes->SetString(kBlockNameAttribute, tamsel::kChannels[channel - 1].defaultBlockName);
    if (SUCCEEDED(result))
        result = MFCreateAttributes(&m_streamAttributes, 4);
    if (SUCCEEDED(result))
        result = SetDeviceStreamAttributes(m_streamAttributes.Get());
    if (FAILED(result) && hr)
        *hr = result;
}

VeltMediaSource::~VeltMediaSource()
{
    // A source released without Shutdown still frees its stream: the stream
    // holds a reference, so reaching here means it was shut down already.
    if (m_queue)
        m_queue->Shutdown();
}

STDMETHODIMP VeltMediaSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMFMediaSourceEx || riid == IID_IMFMediaSource || riid == IID_IMFMediaEventGenerator)
        return GetInterface(static_cast<IMFMediaSourceEx*>(this), ppv);
    if (riid == IID_IMFGetService)
        return GetInterface(static_cast<IMFGetService*>(this), ppv);
    if (riid == kIIDKsControl)
        return GetInterface(static_cast<KsControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- presentation ---

STDMETHODIMP VeltMediaSource::GetCharacteristics(DWORD* characteristics)
{
    if (!characteristics)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    *characteristics = MFMEDIASOURCE_IS_LIVE;
    return S_OK;
}

std::wstring VeltMediaSource::BlockName() const
{
    wchar_t* name = nullptr;
    UINT32 length = 0;
    if (FAILED(m_attributes->GetAllocatedString(kBlockNameAttribute, &name, &length)))
        return std::wstring();
    std::wstring copy;
    try {
        copy.assign(name, length);
    } catch (...) {
    }
    CoTaskMemFree(name);
    return copy;
}

// A fresh look at the header, as the camera takes at each enumeration: the
// offers (and the stream descriptor holding them) follow the block's format
// whenever the source is not streaming.
HRESULT VeltMediaSource::BuildPresentation()
{
    std::optional<SharedVideoHeader> header = blockreader::ReadHeaderSnapshot(BlockName());
    std::vector<Offer> offers;
    try {
        offers = OffersFor(header);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    std::vector<ComPtr<IMFMediaType>> types(offers.size());
    std::vector<IMFMediaType*> raw(offers.size());
    for (size_t i = 0; i < offers.size(); ++i) {
        const HRESULT hr = CreateMediaType(offers[i], &types[i]);
        if (FAILED(hr))
            return hr;
        raw[i] = types[i].Get();
    }
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    HRESULT hr = MFCreateStreamDescriptor(0, static_cast<DWORD>(raw.size()), raw.data(), &streamDescriptor);
    if (FAILED(hr))
        return hr;
    hr = SetDeviceStreamAttributes(streamDescriptor.Get());
    if (FAILED(hr))
        return hr;
    ComPtr<IMFMediaTypeHandler> handler;
    hr = streamDescriptor->GetMediaTypeHandler(&handler);
    if (SUCCEEDED(hr))
        hr = handler->SetCurrentMediaType(raw[kDefaultOffer]);
    if (FAILED(hr))
        return hr;
    IMFStreamDescriptor* descriptors[] = {streamDescriptor.Get()};
    ComPtr<IMFPresentationDescriptor> presentation;
    hr = MFCreatePresentationDescriptor(1, descriptors, &presentation);
    if (SUCCEEDED(hr))
        hr = presentation->SelectStream(0);
    if (FAILED(hr))
        return hr;
    m_presentation = presentation;
    m_header = header;
    m_offers.swap(offers);
    m_stream->SetDescriptor(streamDescriptor.Get());
    return S_OK;
}

STDMETHODIMP VeltMediaSource::CreatePresentationDescriptor(IMFPresentationDescriptor** descriptor)
{
    if (!descriptor)
        return E_POINTER;
    *descriptor = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (!m_stream) {
        VeltMediaStream* stream = nullptr;
        const HRESULT hr = VeltMediaStream::Create(this, &stream);
        if (FAILED(hr))
            return hr;
        m_stream = stream;
    }
    if (m_state == State::Stopped || !m_presentation) {
        const HRESULT hr = BuildPresentation();
        if (FAILED(hr))
            return hr;
    }
    return m_presentation->Clone(descriptor);
}

// Which offer the client chose, from the current type of the stream in the
// descriptor it started with; the default offer when that type is none of ours.
HRESULT VeltMediaSource::StartStreaming(IMFPresentationDescriptor* descriptor, bool* selected)
{
    BOOL isSelected = FALSE;
    ComPtr<IMFStreamDescriptor> streamDescriptor;
    HRESULT hr = descriptor->GetStreamDescriptorByIndex(0, &isSelected, &streamDescriptor);
    if (FAILED(hr))
        return MF_E_INVALIDREQUEST;
    DWORD id = 0;
    if (FAILED(streamDescriptor->GetStreamIdentifier(&id)) || id != 0)
        return MF_E_INVALIDREQUEST;
    *selected = isSelected != FALSE;
    if (m_offers.empty())
        return MF_E_INVALIDREQUEST;

    Offer chosen = m_offers[kDefaultOffer];
    ComPtr<IMFMediaTypeHandler> handler;
    ComPtr<IMFMediaType> type;
    GUID subtype = GUID_NULL;
    if (SUCCEEDED(streamDescriptor->GetMediaTypeHandler(&handler)) && SUCCEEDED(handler->GetCurrentMediaType(&type)) &&
        SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) {
        // Offers of one subtype differ in size; a type without one takes the first.
        UINT32 width = 0, height = 0;
        const bool sized = SUCCEEDED(MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height));
        for (const Offer& offer : m_offers) {
            if (!IsEqualGUID(offer.subtype, subtype))
                continue;
            if (sized && (offer.width != static_cast<int>(width) || offer.height != static_cast<int>(height)))
                continue;
            chosen = offer;
            break;
        }
    }
    m_current = chosen;
    // The client's format is the offer it chose: a block offer's frames
    // reach it only while the block states exactly that format.
    blockreader::FrameFormat format;
    if (chosen.fromBlock && m_header) {
        format = chosen.converted ? chosen.format : blockreader::FormatOfHeader(*m_header);
    } else {
        format.subtype = chosen.subtype;
        format.width = chosen.width;
        format.height = chosen.height;
        format.bitCount = chosen.bitCount;
    }
    m_reader.Close();
    if (!m_reader.SetFormat(format, chosen.converted ? blockreader::BlockReader::Delivery::Converted
                                                     : blockreader::BlockReader::Delivery::BlockType))
        return E_OUTOFMEMORY;
    m_reader.Resume();
    if (chosen.fromBlock && m_header)
        m_reader.Open(BlockName());
    m_reader.StartStream();
    m_firstOfRun = true;
    ++m_run;
    m_nextSlotTime = 0;
    m_runStartUs = sharedvideo::ClockMicroseconds();
    m_pausedUs = 0;
    m_lastSampleTime = -1;
    return S_OK;
}

STDMETHODIMP VeltMediaSource::Start(IMFPresentationDescriptor* descriptor, const GUID* timeFormat,
                                    const PROPVARIANT* startPosition)
{
    if (!descriptor)
        return E_INVALIDARG;
    if (timeFormat && !IsEqualGUID(*timeFormat, GUID_NULL))
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (!m_stream || !m_presentation)
        return MF_E_INVALIDREQUEST;

    const bool resuming = m_state == State::Paused;
    if (resuming) {
        // Paused time is not presentation time, and pacing starts again now.
        m_pausedUs += sharedvideo::ClockMicroseconds() - m_pauseBeganUs;
        m_reader.Resume();
    }
    // A stream selected at an earlier Start is updated, not new: the client
    // already holds it (a Stop does not take it away).
    const bool wasActive = m_streamActive;
    bool selected = false;
    if (!resuming) {
        const HRESULT hr = StartStreaming(descriptor, &selected);
        if (FAILED(hr))
            return hr;
    } else {
        selected = m_streamActive;
    }
    m_streamActive = selected;
    m_state = State::Started;

    // A live source starts now, whatever position was asked for.
    PROPVARIANT now = TimeValue(resuming ? PresentationTimeLocked() : 0);
    if (selected) {
        HRESULT hr = m_queue->QueueEventParamUnk(wasActive ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK,
                                                 static_cast<IMFMediaStream*>(m_stream));
        if (SUCCEEDED(hr))
            hr = m_queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &now);
        if (SUCCEEDED(hr))
            hr = m_stream->QueueStreamEvent(MEStreamStarted, &now);
        if (FAILED(hr))
            return hr;
    } else {
        const HRESULT hr = m_queue->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &now);
        if (FAILED(hr))
            return hr;
    }
    // Requests made while paused are answered now, each as any request.
    return ServePausedRequests();
}

namespace {

struct PausedRequest
{
    ComPtr<VeltMediaSource> source;
    ComPtr<IUnknown> token;
    HMODULE module = nullptr;
};

// The request may outlast the client's last Release and its CoUninitialize,
// which unloads this DLL: the callback holds a reference to the module and
// gives it back only once it has returned out of our code.
void CALLBACK ServePausedRequest(PTP_CALLBACK_INSTANCE instance, void* context)
{
    std::unique_ptr<PausedRequest> request(static_cast<PausedRequest*>(context));
    const HMODULE module = request->module;
    request->source->RequestSample(request->token.Get());
    request.reset();
    if (module)
        FreeLibraryWhenCallbackReturns(instance, module);
}

HMODULE PinThisModule()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ServePausedRequest),
                            &module))
        return nullptr;
    return module;
}

} // namespace

// On pool threads: a request waits for its frame, which Start must not.
// A request that cannot be handed on stays queued and Start fails.
HRESULT VeltMediaSource::ServePausedRequests()
{
    while (!m_pausedRequests.empty()) {
        auto* request = new (std::nothrow) PausedRequest{this, m_pausedRequests.front()};
        if (!request)
            return E_OUTOFMEMORY;
        request->module = PinThisModule();
        if (!TrySubmitThreadpoolCallback(ServePausedRequest, request, nullptr)) {
            const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
            if (request->module)
                FreeLibrary(request->module);
            delete request;
            return hr;
        }
        m_pausedRequests.pop_front();
    }
    return S_OK;
}

void VeltMediaSource::StopStreaming()
{
    // Wakes a request waiting for its frame; it finds the run over.
    m_reader.Close();
    m_pausedRequests.clear();
    ++m_run;
}

STDMETHODIMP VeltMediaSource::Stop()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (!m_stream)
        return MF_E_INVALIDREQUEST;
    StopStreaming();
    m_state = State::Stopped;
    if (m_streamActive)
        m_stream->QueueStreamEvent(MEStreamStopped, nullptr);
    return m_queue->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr);
}

STDMETHODIMP VeltMediaSource::Pause()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (m_state != State::Started)
        return MF_E_INVALID_STATE_TRANSITION;
    m_state = State::Paused;
    m_pauseBeganUs = sharedvideo::ClockMicroseconds();
    // A request waiting for its frame wakes and waits for the next Start.
    m_reader.Interrupt();
    if (m_streamActive)
        m_stream->QueueStreamEvent(MEStreamPaused, nullptr);
    return m_queue->QueueEventParamVar(MESourcePaused, GUID_NULL, S_OK, nullptr);
}

STDMETHODIMP VeltMediaSource::Shutdown()
{
    VeltMediaStream* stream = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state == State::ShutDown)
            return MF_E_SHUTDOWN;
        m_state = State::ShutDown;
        StopStreaming();
        m_presentation.Reset();
        m_queue->Shutdown();
        stream = std::exchange(m_stream, nullptr);
    }
    // Outside the lock: the stream's shutdown releases its reference to us.
    if (stream) {
        stream->Shutdown();
        stream->Release();
    }
    return S_OK;
}

// --- samples ---

// Presentation time now: the clock since Start, less the time spent paused.
LONGLONG VeltMediaSource::PresentationTimeLocked() const
{
    const uint64_t now = m_state == State::Paused ? m_pauseBeganUs : sharedvideo::ClockMicroseconds();
    return static_cast<LONGLONG>(now - m_runStartUs - m_pausedUs) * 10;
}

HRESULT VeltMediaSource::MakeSample(const Offer& offer, LONGLONG pictureTime, IUnknown* token, IMFSample** made)
{
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = m_buffers->Get(offer.sampleSize, &buffer);
    if (FAILED(hr))
        return hr;
    BYTE* data = nullptr;
    DWORD capacity = 0;
    hr = buffer->Lock(&data, &capacity, nullptr);
    if (FAILED(hr))
        return hr;
    const auto fill = m_reader.FillSample(data, capacity, pictureTime, static_cast<uint64_t>(offer.interval / 10));
    buffer->Unlock();
    hr = buffer->SetCurrentLength(static_cast<DWORD>(fill.bytes));
    if (FAILED(hr))
        return hr;
    ComPtr<IMFSample> sample;
    hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer.Get());
    if (SUCCEEDED(hr))
        hr = sample->SetSampleDuration(offer.interval);
    if (SUCCEEDED(hr))
        hr = sample->SetUINT32(MFSampleExtension_CleanPoint, TRUE);
    if (SUCCEEDED(hr) && token)
        hr = sample->SetUnknown(MFSampleExtension_Token, token);
    if (FAILED(hr))
        return hr;
    *made = sample.Detach();
    return S_OK;
}

HRESULT VeltMediaSource::HoldUntilStartLocked(IUnknown* token)
{
    try {
        m_pausedRequests.emplace_back(token);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

// Requests are served one at a time: each waits for its frame (the
// writer's next one, or the next 25-a-second slot) without the source's
// lock, then takes the lock only to stamp and queue its sample. A request
// whose run ended meanwhile lapses; one the source was paused under waits
// for the next Start.
HRESULT VeltMediaSource::RequestSample(IUnknown* token)
{
    std::lock_guard<std::mutex> delivery(m_deliveryLock);
    uint64_t run = 0;
    Offer offer{};
    LONGLONG pictureTime = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state == State::ShutDown || !m_stream)
            return MF_E_SHUTDOWN;
        if (m_state == State::Stopped || !m_streamActive)
            return MF_E_MEDIA_SOURCE_WRONGSTATE;
        if (m_state == State::Paused)
            return HoldUntilStartLocked(token);
        run = m_run;
        offer = m_current;
        pictureTime = m_nextSlotTime;
    }

    for (;;) {
        bool waited = true;
        if (offer.followsWriter && m_reader.WriterKeepsRecord()) {
            waited = m_reader.WaitForWriter();
        } else if (!m_firstOfRun.exchange(false)) {
            waited = m_reader.Wait(m_reader.NextFixedDelayUs(static_cast<uint64_t>(offer.interval / 10)));
        }
        ComPtr<IMFSample> sample;
        const HRESULT made = waited ? MakeSample(offer, pictureTime, token, &sample) : S_OK;

        std::lock_guard<std::mutex> guard(m_lock);
        if (m_state == State::ShutDown || !m_stream)
            return MF_E_SHUTDOWN;
        // The run it belonged to is over: the request lapses with it.
        if (run != m_run || m_state == State::Stopped)
            return S_OK;
        if (m_state == State::Paused)
            return HoldUntilStartLocked(token);
        // Woken by a pause that has already ended: wait again.
        if (!waited)
            continue;
        if (FAILED(made))
            return made;
        return QueueStampedLocked(offer, sample.Get());
    }
}

// Following the writer, times come from the clock (so a writer at another
// rate cannot make them drift); the fixed pace counts its slots.
HRESULT VeltMediaSource::QueueStampedLocked(const Offer& offer, IMFSample* sample)
{
    LONGLONG time = m_nextSlotTime;
    if (offer.followsWriter) {
        time = PresentationTimeLocked();
        if (time <= m_lastSampleTime)
            time = m_lastSampleTime + 1;
    }
    m_nextSlotTime += offer.interval;
    m_lastSampleTime = time;
    const HRESULT hr = sample->SetSampleTime(time);
    if (FAILED(hr))
        return hr;
    return m_stream->QueueSample(sample);
}

// --- IMFMediaSourceEx ---

STDMETHODIMP VeltMediaSource::GetSourceAttributes(IMFAttributes** attributes)
{
    if (!attributes)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    *attributes = m_attributes.Get();
    (*attributes)->AddRef();
    return S_OK;
}

STDMETHODIMP VeltMediaSource::GetStreamAttributes(DWORD streamId, IMFAttributes** attributes)
{
    if (!attributes)
        return E_POINTER;
    *attributes = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (streamId != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    *attributes = m_streamAttributes.Get();
    (*attributes)->AddRef();
    return S_OK;
}

// Samples live in system memory; a Direct3D manager changes nothing.
STDMETHODIMP VeltMediaSource::SetD3DManager(IUnknown* manager)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state == State::ShutDown ? MF_E_SHUTDOWN : S_OK;
}

STDMETHODIMP VeltMediaSource::GetService(REFGUID service, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return MF_E_UNSUPPORTED_SERVICE;
}

STDMETHODIMP VeltMediaSource::KsProperty(KsIdentifier* property, ULONG propertyLength, void* data, ULONG dataLength,
                                         ULONG* returned)
{
    if (returned)
        *returned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP VeltMediaSource::KsMethod(KsIdentifier* method, ULONG methodLength, void* data, ULONG dataLength,
                                       ULONG* returned)
{
    if (returned)
        *returned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP VeltMediaSource::KsEvent(KsIdentifier* event, ULONG eventLength, void* data, ULONG dataLength,
                                      ULONG* returned)
{
    if (returned)
        *returned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

} // namespace veltmf
