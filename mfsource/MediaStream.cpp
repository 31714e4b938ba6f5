/*
 * Carries one video stream's events, samples and descriptor to the client, while the source does
 * the actual work. A sample request goes through to the source, which waits for a frame, fills a
 * sample and calls back to queue it here as an event. Stream and source hold references to each
 * other, so neither goes away until Shutdown breaks the cycle.
 */
#include "mfsource/MediaStream.h"

#include "mfsource/MediaSource.h"

#include <mfapi.h>
#include <mferror.h>

#include <new>
#include <utility>

namespace veltmf {

VeltMediaStream::VeltMediaStream(VeltMediaSource* source, HRESULT* hr)
    : CUnknown(L"Velt media stream", nullptr, hr), m_source(source)
{
    const HRESULT created = MFCreateEventQueue(&m_queue);
    if (FAILED(created) && hr)
        *hr = created;
    // Taken even when the queue could not be made, so Shutdown has a reference to give back on
    // Create's failure path too.
    m_source->AddRef();
}

HRESULT VeltMediaStream::Create(VeltMediaSource* source, VeltMediaStream** stream)
{
    HRESULT hr = S_OK;
    auto* created = new (std::nothrow) VeltMediaStream(source, &hr);
    if (!created)
        return E_OUTOFMEMORY;
    // This reference passes to the caller on success; on failure it is released below, after
    // Shutdown has let go of the source.
    created->NonDelegatingAddRef();
    if (FAILED(hr)) {
        created->Shutdown();
        created->NonDelegatingRelease();
        return hr;
    }
    *stream = created;
    return S_OK;
}

STDMETHODIMP VeltMediaStream::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMFMediaStream || riid == IID_IMFMediaEventGenerator)
        return GetInterface(static_cast<IMFMediaStream*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

Microsoft::WRL::ComPtr<VeltMediaSource> VeltMediaStream::Owner()
{
    // Reading the pointer and adding a reference happen under one lock, so a concurrent Shutdown
    // cannot release the source in between.
    std::lock_guard<std::mutex> guard(m_sourceLock);
    return Microsoft::WRL::ComPtr<VeltMediaSource>(m_source);
}

STDMETHODIMP VeltMediaStream::GetMediaSource(IMFMediaSource** source)
{
    if (!source)
        return E_POINTER;
    *source = nullptr;
    const auto owner = Owner();
    if (!owner)
        return MF_E_SHUTDOWN;
    return owner->QueryInterface(IID_IMFMediaSource, reinterpret_cast<void**>(source));
}

STDMETHODIMP VeltMediaStream::GetStreamDescriptor(IMFStreamDescriptor** descriptor)
{
    if (!descriptor)
        return E_POINTER;
    *descriptor = nullptr;
    std::lock_guard<std::mutex> guard(m_descriptorLock);
    // Also empty until the source's first BuildPresentation sets it.
    if (!m_descriptor)
        return MF_E_SHUTDOWN;
    *descriptor = m_descriptor.Get();
    (*descriptor)->AddRef();
    return S_OK;
}

STDMETHODIMP VeltMediaStream::RequestSample(IUnknown* token)
{
    // The local reference keeps the source alive while the request waits for its frame, with no
    // stream lock held.
    const auto owner = Owner();
    if (!owner)
        return MF_E_SHUTDOWN;
    return owner->RequestSample(token);
}

void VeltMediaStream::SetDescriptor(IMFStreamDescriptor* descriptor)
{
    std::lock_guard<std::mutex> guard(m_descriptorLock);
    m_descriptor = descriptor;
}

HRESULT VeltMediaStream::QueueStreamEvent(MediaEventType type, const PROPVARIANT* value)
{
    return m_queue->QueueEventParamVar(type, GUID_NULL, S_OK, value);
}

HRESULT VeltMediaStream::QueueSample(IMFSample* sample)
{
    return m_queue->QueueEventParamUnk(MEMediaSample, GUID_NULL, S_OK, sample);
}

// Breaks the reference cycle with the source; calls after this answer
// MF_E_SHUTDOWN.
void VeltMediaStream::Shutdown()
{
    if (m_queue)
        m_queue->Shutdown();
    {
        std::lock_guard<std::mutex> guard(m_descriptorLock);
        m_descriptor.Reset();
    }
    VeltMediaSource* owner = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_sourceLock);
        // Taking the pointer out under the lock means a second call finds null and releases
        // nothing.
        owner = std::exchange(m_source, nullptr);
    }
    if (owner)
        owner->Release();
}

} // namespace veltmf
