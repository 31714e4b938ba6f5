#include "mfsource/MediaSource.h"

#include "camera/ChannelTable.h"
#include "mfsource/DeviceStreamAttributes.h"
#include "mfsource/MFChannels.h"
#include "mfsource/MediaStream.h"

#include <mfapi.h>
#include <mferror.h>

#include <cstring>
#include <new>

using Microsoft::WRL::ComPtr;

namespace veltmf {

namespace {

HRESULT SetDeviceStreamAttributes(IMFAttributes *attributes)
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

CUnknown *WINAPI VeltMediaSource::CreateInstance(int channel, LPUNKNOWN outer, HRESULT *hr)
{
    // Media Foundation objects are never aggregated.
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto *source = new (std::nothrow) VeltMediaSource(channel, outer, hr);
    if (!source)
        *hr = E_OUTOFMEMORY;
    return source;
}

VeltMediaSource::VeltMediaSource(int channel, LPUNKNOWN outer, HRESULT *hr)
    : CUnknown(L"Velt media source", outer, hr), channel_(channel)
{
    HRESULT result = MFCreateEventQueue(&queue_);
    if (SUCCEEDED(result))
        result = MFCreateAttributes(&attributes_, 2);
    if (SUCCEEDED(result))
        result = attributes_->SetString(kBlockNameAttribute, tamsel::kChannels[channel - 1].defaultBlockName);
    if (SUCCEEDED(result))
        result = MFCreateAttributes(&streamAttributes_, 4);
    if (SUCCEEDED(result))
        result = SetDeviceStreamAttributes(streamAttributes_.Get());
    if (FAILED(result) && hr)
        *hr = result;
}

VeltMediaSource::~VeltMediaSource()
{
    // A source released without Shutdown still frees its stream: the stream
    // holds a reference, so reaching here means it was shut down already.
    if (queue_)
        queue_->Shutdown();
}

STDMETHODIMP VeltMediaSource::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMFMediaSourceEx || riid == IID_IMFMediaSource || riid == IID_IMFMediaEventGenerator)
        return GetInterface(static_cast<IMFMediaSourceEx *>(this), ppv);
    if (riid == IID_IMFGetService)
        return GetInterface(static_cast<IMFGetService *>(this), ppv);
    if (riid == kIIDKsControl)
        return GetInterface(static_cast<KsControl *>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// --- events ---

STDMETHODIMP VeltMediaSource::GetEvent(DWORD flags, IMFMediaEvent **event)
{
    return queue_->GetEvent(flags, event);
}

STDMETHODIMP VeltMediaSource::BeginGetEvent(IMFAsyncCallback *callback, IUnknown *state)
{
    return queue_->BeginGetEvent(callback, state);
}

STDMETHODIMP VeltMediaSource::EndGetEvent(IMFAsyncResult *result, IMFMediaEvent **event)
{
    return queue_->EndGetEvent(result, event);
}

STDMETHODIMP VeltMediaSource::QueueEvent(MediaEventType type, REFGUID extendedType, HRESULT status,
                                         const PROPVARIANT *value)
{
    return queue_->QueueEventParamVar(type, extendedType, status, value);
}

// --- presentation ---

STDMETHODIMP VeltMediaSource::GetCharacteristics(DWORD *characteristics)
{
    if (!characteristics)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    *characteristics = MFMEDIASOURCE_IS_LIVE;
    return S_OK;
}

std::wstring VeltMediaSource::BlockName() const
{
    wchar_t *name = nullptr;
    UINT32 length = 0;
    if (FAILED(attributes_->GetAllocatedString(kBlockNameAttribute, &name, &length)))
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
    std::optional<SharedVideoHeader> header = BlockReader::ReadHeader(BlockName());
    std::vector<Offer> offers;
    try {
        offers = OffersFor(header);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    std::vector<ComPtr<IMFMediaType>> types(offers.size());
    std::vector<IMFMediaType *> raw(offers.size());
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
        hr = handler->SetCurrentMediaType(raw[0]);
    if (FAILED(hr))
        return hr;
    IMFStreamDescriptor *descriptors[] = {streamDescriptor.Get()};
    ComPtr<IMFPresentationDescriptor> presentation;
    hr = MFCreatePresentationDescriptor(1, descriptors, &presentation);
    if (SUCCEEDED(hr))
        hr = presentation->SelectStream(0);
    if (FAILED(hr))
        return hr;
    presentation_ = presentation;
    header_ = header;
    offers_.swap(offers);
    stream_->SetDescriptor(streamDescriptor.Get());
    return S_OK;
}

STDMETHODIMP VeltMediaSource::CreatePresentationDescriptor(IMFPresentationDescriptor **descriptor)
{
    if (!descriptor)
        return E_POINTER;
    *descriptor = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (!stream_) {
        VeltMediaStream *stream = nullptr;
        const HRESULT hr = VeltMediaStream::Create(this, &stream);
        if (FAILED(hr))
            return hr;
        stream_ = stream;
    }
    if (state_ == State::Stopped || !presentation_) {
        const HRESULT hr = BuildPresentation();
        if (FAILED(hr))
            return hr;
    }
    return presentation_->Clone(descriptor);
}

// Which offer the client chose, from the current type of the stream in the
// descriptor it started with; the first offer when that type is none of ours.
HRESULT VeltMediaSource::StartStreaming(IMFPresentationDescriptor *descriptor, bool *selected)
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
    if (offers_.empty())
        return MF_E_INVALIDREQUEST;

    Offer chosen = offers_[0];
    ComPtr<IMFMediaTypeHandler> handler;
    ComPtr<IMFMediaType> type;
    GUID subtype = GUID_NULL;
    if (SUCCEEDED(streamDescriptor->GetMediaTypeHandler(&handler)) && SUCCEEDED(handler->GetCurrentMediaType(&type)) &&
        SUCCEEDED(type->GetGUID(MF_MT_SUBTYPE, &subtype))) {
        for (const Offer &offer : offers_) {
            if (IsEqualGUID(offer.subtype, subtype))
                chosen = offer;
        }
    }
    current_ = chosen;
    block_.Close();
    if (chosen.fromBlock && header_)
        block_.Open(BlockName(), *header_);
    auto *picture = new (std::nothrow) tamsel::CFallbackPicture(chosen.width, chosen.height);
    if (!picture)
        return E_OUTOFMEMORY;
    fallback_.reset(picture);
    FallbackColour(chosen.bitCount, fallbackColour_, &fallbackPixelSize_);
    nextSampleTime_ = 0;
    startTick_ = GetTickCount64();
    return S_OK;
}

STDMETHODIMP VeltMediaSource::Start(IMFPresentationDescriptor *descriptor, const GUID *timeFormat,
                                    const PROPVARIANT *startPosition)
{
    if (!descriptor)
        return E_INVALIDARG;
    if (timeFormat && !IsEqualGUID(*timeFormat, GUID_NULL))
        return MF_E_UNSUPPORTED_TIME_FORMAT;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (!stream_ || !presentation_)
        return MF_E_INVALIDREQUEST;

    const bool resuming = state_ == State::Paused;
    // A stream selected at an earlier Start is updated, not new: the client
    // already holds it (a Stop does not take it away).
    const bool wasActive = streamActive_;
    bool selected = false;
    if (!resuming) {
        const HRESULT hr = StartStreaming(descriptor, &selected);
        if (FAILED(hr))
            return hr;
    } else {
        selected = streamActive_;
    }
    streamActive_ = selected;
    state_ = State::Started;

    // A live source starts now, whatever position was asked for.
    PROPVARIANT now = TimeValue(nextSampleTime_);
    if (selected) {
        HRESULT hr = queue_->QueueEventParamUnk(wasActive ? MEUpdatedStream : MENewStream, GUID_NULL, S_OK,
                                                static_cast<IMFMediaStream *>(stream_));
        if (SUCCEEDED(hr))
            hr = queue_->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &now);
        if (SUCCEEDED(hr))
            hr = stream_->QueueStreamEvent(MEStreamStarted, &now);
        if (FAILED(hr))
            return hr;
    } else {
        const HRESULT hr = queue_->QueueEventParamVar(MESourceStarted, GUID_NULL, S_OK, &now);
        if (FAILED(hr))
            return hr;
    }
    // Requests made while paused are answered now.
    while (!pausedRequests_.empty()) {
        ComPtr<IUnknown> token = pausedRequests_.front();
        pausedRequests_.pop_front();
        const LONGLONG time = nextSampleTime_;
        nextSampleTime_ += kFrameInterval;
        DeliverLocked(token.Get(), time);
    }
    return S_OK;
}

void VeltMediaSource::StopStreaming()
{
    block_.Close();
    pausedRequests_.clear();
}

STDMETHODIMP VeltMediaSource::Stop()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (!stream_)
        return MF_E_INVALIDREQUEST;
    StopStreaming();
    state_ = State::Stopped;
    if (streamActive_)
        stream_->QueueStreamEvent(MEStreamStopped, nullptr);
    return queue_->QueueEventParamVar(MESourceStopped, GUID_NULL, S_OK, nullptr);
}

STDMETHODIMP VeltMediaSource::Pause()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (state_ != State::Started)
        return MF_E_INVALID_STATE_TRANSITION;
    state_ = State::Paused;
    if (streamActive_)
        stream_->QueueStreamEvent(MEStreamPaused, nullptr);
    return queue_->QueueEventParamVar(MESourcePaused, GUID_NULL, S_OK, nullptr);
}

STDMETHODIMP VeltMediaSource::Shutdown()
{
    VeltMediaStream *stream = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ == State::ShutDown)
            return MF_E_SHUTDOWN;
        state_ = State::ShutDown;
        StopStreaming();
        fallback_.reset();
        presentation_.Reset();
        queue_->Shutdown();
        stream = std::exchange(stream_, nullptr);
    }
    // Outside the lock: the stream's shutdown releases its reference to us.
    if (stream) {
        stream->Shutdown();
        stream->Release();
    }
    return S_OK;
}

// --- samples ---

void VeltMediaSource::FillFrame(BYTE *buffer, DWORD size, LONGLONG sampleTime)
{
    if (block_.CopyFrameOut(buffer, size))
        return;
    std::memset(buffer, 0, size);
    if (fallback_ && fallbackPixelSize_ > 0) {
        fallback_->MoveTo(sampleTime);
        fallback_->Draw(buffer, size, fallbackColour_, fallbackPixelSize_);
    }
}

HRESULT VeltMediaSource::DeliverLocked(IUnknown *token, LONGLONG sampleTime)
{
    ComPtr<IMFMediaBuffer> buffer;
    HRESULT hr = MFCreateMemoryBuffer(current_.sampleSize, &buffer);
    if (FAILED(hr))
        return hr;
    BYTE *data = nullptr;
    DWORD capacity = 0;
    hr = buffer->Lock(&data, &capacity, nullptr);
    if (FAILED(hr))
        return hr;
    FillFrame(data, current_.sampleSize, sampleTime);
    buffer->Unlock();
    hr = buffer->SetCurrentLength(current_.sampleSize);
    if (FAILED(hr))
        return hr;
    ComPtr<IMFSample> sample;
    hr = MFCreateSample(&sample);
    if (SUCCEEDED(hr))
        hr = sample->AddBuffer(buffer.Get());
    if (SUCCEEDED(hr))
        hr = sample->SetSampleTime(sampleTime);
    if (SUCCEEDED(hr))
        hr = sample->SetSampleDuration(kFrameInterval);
    if (SUCCEEDED(hr))
        hr = sample->SetUINT32(MFSampleExtension_CleanPoint, TRUE);
    if (SUCCEEDED(hr) && token)
        hr = sample->SetUnknown(MFSampleExtension_Token, token);
    if (FAILED(hr))
        return hr;
    return stream_->QueueSample(sample.Get());
}

// Each request gets the next frame slot; the source waits until that slot
// is due (never longer than one interval, and without its lock), so a live
// client receives 25 frames a second however fast it asks.
HRESULT VeltMediaSource::RequestSample(IUnknown *token)
{
    LONGLONG sampleTime = 0;
    ULONGLONG started = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ == State::ShutDown || !stream_)
            return MF_E_SHUTDOWN;
        if (state_ == State::Stopped || !streamActive_)
            return MF_E_MEDIA_SOURCE_WRONGSTATE;
        if (state_ == State::Paused) {
            try {
                pausedRequests_.emplace_back(token);
            } catch (const std::bad_alloc &) {
                return E_OUTOFMEMORY;
            }
            return S_OK;
        }
        sampleTime = nextSampleTime_;
        nextSampleTime_ += kFrameInterval;
        started = startTick_;
    }
    const ULONGLONG due = started + static_cast<ULONGLONG>(sampleTime / 10000);
    const ULONGLONG now = GetTickCount64();
    if (due > now)
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(due - now, kFrameInterval / 10000)));

    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown || !stream_)
        return MF_E_SHUTDOWN;
    // Stopped meanwhile: the request lapses with the run it belonged to.
    if (state_ == State::Stopped)
        return S_OK;
    return DeliverLocked(token, sampleTime);
}

// --- IMFMediaSourceEx ---

STDMETHODIMP VeltMediaSource::GetSourceAttributes(IMFAttributes **attributes)
{
    if (!attributes)
        return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    *attributes = attributes_.Get();
    (*attributes)->AddRef();
    return S_OK;
}

STDMETHODIMP VeltMediaSource::GetStreamAttributes(DWORD streamId, IMFAttributes **attributes)
{
    if (!attributes)
        return E_POINTER;
    *attributes = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (state_ == State::ShutDown)
        return MF_E_SHUTDOWN;
    if (streamId != 0)
        return MF_E_INVALIDSTREAMNUMBER;
    *attributes = streamAttributes_.Get();
    (*attributes)->AddRef();
    return S_OK;
}

// Samples live in system memory; a Direct3D manager changes nothing.
STDMETHODIMP VeltMediaSource::SetD3DManager(IUnknown *manager)
{
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == State::ShutDown ? MF_E_SHUTDOWN : S_OK;
}

STDMETHODIMP VeltMediaSource::GetService(REFGUID service, REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return MF_E_UNSUPPORTED_SERVICE;
}

STDMETHODIMP VeltMediaSource::KsProperty(KsIdentifier *property, ULONG propertyLength, void *data, ULONG dataLength,
                                         ULONG *returned)
{
    if (returned)
        *returned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP VeltMediaSource::KsMethod(KsIdentifier *method, ULONG methodLength, void *data, ULONG dataLength,
                                       ULONG *returned)
{
    if (returned)
        *returned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

STDMETHODIMP VeltMediaSource::KsEvent(KsIdentifier *event, ULONG eventLength, void *data, ULONG dataLength,
                                      ULONG *returned)
{
    if (returned)
        *returned = 0;
    return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
}

} // namespace veltmf
