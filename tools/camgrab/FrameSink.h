// The Sample Grabber's callback: checks, counts, logs and saves every frame
// on the device's streaming thread.
#pragma once

// qedit.h pulls in strsafe.h, which would deprecate the C library's printf family.
#define STRSAFE_NO_DEPRECATE
#include "tools/camgrab/Grabber.h"

#include <dshow.h>
#include <qedit.h>

#include <cstdio>
#include <mutex>
#include <vector>

class FrameSink : public ISampleGrabberCB
{
public:
    FrameSink(const Options& o, GrabResult& result);
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    // Lives on the stack of Grab, which outlasts the graph.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP BufferCB(double, BYTE*, long) override { return S_OK; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override;

    // Frames that come while the graph stops are not the device's stream:
    // a source may close its input first and deliver a last stand-in picture.
    void StopCounting();
    // Called once the graph has stopped: saves the last frame, sums up the CPU time.
    void Finish();

    uint64_t Received();
    HANDLE FrameEvent() const { return m_frameEvent; }

private:
    void Save(const uint8_t* data, size_t size, const std::wstring& tag);

    const Options& m_options;
    GrabResult& m_result;
    std::mutex m_mutex;
    HANDLE m_frameEvent = nullptr;
    FILE* m_log = nullptr;
    bool m_stopped = false;
    const bool m_keepLast;
    std::vector<uint8_t> m_last;
    int64_t m_cpuFirst = 0, m_cpuLast = 0;
};
