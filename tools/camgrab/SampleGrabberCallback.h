// The Sample Grabber's callback: hands each sample's bytes to the frame sink
// on the device's streaming thread.
#pragma once

// qedit.h pulls in strsafe.h, which would deprecate the C library's printf family.
#define STRSAFE_NO_DEPRECATE
#include "tools/camgrab/FrameSink.h"

#include <dshow.h>
#include <qedit.h>

#include <algorithm>

class SampleGrabberCallback : public ISampleGrabberCB
{
public:
    explicit SampleGrabberCallback(FrameSink& sink) : m_sink(sink) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
            *out = static_cast<ISampleGrabberCB*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack of Grab, which outlasts the graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override
    {
        if (!sample)
            return S_OK;
        const size_t size = static_cast<size_t>(std::max<long>(0, sample->GetActualDataLength()));
        if (m_sink.ReceiveOnly()) {
            REFERENCE_TIME start = 0, stop = 0;
            if (FAILED(sample->GetTime(&start, &stop)))
                start = stop = 0;
            m_sink.SampleArrived(size, start, stop - start);
            return S_OK;
        }
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data)
            return S_OK;
        m_sink.FrameArrived(data, size);
        return S_OK;
    }

private:
    FrameSink& m_sink;
};
