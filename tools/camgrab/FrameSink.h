// Checks, counts, logs and saves every frame a grab delivers, whichever
// framework delivered it: the Sample Grabber's callback on the device's
// streaming thread, or the Media Foundation reading loop.
#pragma once

#include "tools/camgrab/Grabber.h"
#include "tools/camgrab/SampleTimes.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

class FrameSink
{
public:
    FrameSink(const Options& o, GrabResult& result);
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // One delivered frame of the grab's format; its arrival is now.
    void FrameArrived(const uint8_t* data, size_t size);
    // The same for a receive-only grab: the sample's start time and
    // duration (100 ns), never its bytes.
    void SampleArrived(size_t size, int64_t start, int64_t duration);
    bool ReceiveOnly() const { return m_options.receiveOnly; }

    // Frames that come while the graph stops are not the device's stream:
    // a source may close its input first and deliver a last stand-in picture.
    // A receive-only grab's CPU time ends here.
    void StopCounting();
    // Called once the delivery has stopped: saves the last frame, sums up the CPU time.
    void Finish();

    uint64_t Received();
    HANDLE FrameEvent() const { return m_frameEvent; }

private:
    // Under m_mutex: counts the frame unless the grab is over; false then.
    bool Count(const FrameInfo& info, int64_t arrival);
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
    SampleTimes m_times;
};
