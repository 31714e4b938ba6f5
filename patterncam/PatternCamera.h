// "Pattern camera": a capture source with one output pin that streams a
// moving, stamped test picture in one of a fixed table of formats.
//
// Every frame carries the frame number and the time it was filled in two
// 32-byte stamps, at the start of its first and of its last row; the exact
// encoding, and a decoder for frames and for shared video blocks, are in
// PatternFrame.h. Frame numbers start at 0 each time the pin starts
// streaming and grow by one per delivered frame; sample times are
// frameNumber x frame interval.
#pragma once

#include "dshow/kit.h"

#include <cstdint>

#include "patterncam/PatternFormats.h"

namespace patterncam {

class CPatternCamera : public CSource
{
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

private:
    template <class T>
    friend CUnknown* WINAPI ::KitCreateInstance(LPUNKNOWN, HRESULT*);
    CPatternCamera(LPUNKNOWN outer, HRESULT* phr);
};

// The capture pin: IAMStreamConfig selects the capability before connection,
// IKsPropertySet names the pin category (capture) for capture graph builders.
class CPatternStream : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
public:
    CPatternStream(HRESULT* phr, CPatternCamera* filter);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Negotiation: the selected capability is the one type offered; any
    // capability of the table is accepted.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* type) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** type) override;
    STDMETHODIMP GetNumberOfCapabilities(int* count, int* size) override;
    STDMETHODIMP GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet: only AMPROPSETID_Pin / AMPROPERTY_PIN_CATEGORY, read-only.
    STDMETHODIMP Set(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data,
                     DWORD dataBytes) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, LPVOID instance, DWORD instanceBytes, LPVOID data, DWORD dataBytes,
                     DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

protected:
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

private:
    // Sleeps until the next frame is due, waking early when asked to stop.
    void WaitForNextFrame();

    // The selected capability and frame interval, under their own lock (taken
    // after the filter lock, never before it).
    CCritSec m_formatLock;
    int m_capability = 0;
    REFERENCE_TIME m_frameInterval = kDefaultFrameInterval;

    // Streaming thread only (copied from the above when the thread starts).
    int m_streamCapability = 0;
    REFERENCE_TIME m_streamInterval = kDefaultFrameInterval;
    uint32_t m_frameNumber = 0;
    int64_t m_nextDue = 0; // performance counter ticks
    int64_t m_ticksPerSecond = 1;
};

} // namespace patterncam
