#include "tools/camgrab/FrameSink.h"

#include "tools/camgrab/ImageFile.h"

#include <algorithm>

namespace {

int64_t ProcessCpuUs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto us = [](const FILETIME& t) { return ((static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10; };
    return us(kernel) + us(user);
}

} // namespace

FrameSink::FrameSink(const Options& o, GrabResult& result)
    : m_options(o), m_result(result), m_keepLast(std::find(o.save.begin(), o.save.end(), -1) != o.save.end())
{
    m_frameEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!o.logFile.empty()) {
        m_log = _wfopen(o.logFile.c_str(), L"w");
        if (m_log)
            std::fprintf(m_log, "index,arrival_us,kind,number,written_us,system_us,digest\n");
        else
            std::fprintf(stderr, "camgrab: cannot write %ls\n", o.logFile.c_str());
    }
}

FrameSink::~FrameSink()
{
    if (m_log)
        std::fclose(m_log);
    if (m_frameEvent)
        CloseHandle(m_frameEvent);
}

void FrameSink::FrameArrived(const uint8_t* data, size_t size)
{
    const int64_t arrival = NowUs();
    const int64_t systemArrival = SystemNowUs();
    const FrameInfo info = CheckFrame(m_result.format, data, size);
    const int64_t cpu = ProcessCpuUs();

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Count(info, arrival))
        return;
    if (m_result.stats.received == 1)
        m_cpuFirst = cpu;
    m_cpuLast = cpu;
    const uint64_t index = m_result.stats.received;
    if (m_log)
        std::fprintf(m_log, "%llu,%lld,%d,%llu,%lld,%lld,%016llx\n", static_cast<unsigned long long>(index),
                     static_cast<long long>(arrival), static_cast<int>(info.kind),
                     static_cast<unsigned long long>(info.number), static_cast<long long>(info.writtenUs),
                     static_cast<long long>(systemArrival), static_cast<unsigned long long>(FrameDigest(data, size)));
    if (std::find(m_options.save.begin(), m_options.save.end(), static_cast<int>(index)) != m_options.save.end())
        Save(data, size, std::to_wstring(index));
    if (m_keepLast)
        m_last.assign(data, data + size);
    SetEvent(m_frameEvent);
}

// What an application that only shows the frames does with one: no look at
// the bytes, and none of the checking client's per-frame system calls (the
// process times, the wake-up of the main thread), whose cost is not the
// camera's. The CPU time is read at the first frame and when counting stops.
void FrameSink::SampleArrived(size_t size, int64_t start, int64_t duration)
{
    const int64_t arrival = NowUs();
    // Nothing is known of the content: a frame of the right size counts as received.
    FrameInfo info;
    info.kind = size == m_result.format.frameBytes ? FrameKind::Received : FrameKind::Other;

    std::lock_guard<std::mutex> lock(m_mutex);
    if (!Count(info, arrival))
        return;
    if (m_result.stats.received == 1)
        m_cpuFirst = ProcessCpuUs();
    if (info.kind == FrameKind::Other)
        m_result.lastOtherBytes = size;
    m_times.Add(start, duration);
    m_result.timeSkipped = m_times.Skipped();
}

bool FrameSink::Count(const FrameInfo& info, int64_t arrival)
{
    // Frames beyond the ones asked for come while the graph is being stopped.
    if (m_stopped || (m_options.seconds <= 0 && m_result.stats.received >= static_cast<uint64_t>(m_options.frames)))
        return false;
    m_result.stats.Add(info, arrival);
    return true;
}

void FrameSink::StopCounting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stopped && m_options.receiveOnly)
        m_cpuLast = ProcessCpuUs();
    m_stopped = true;
}

void FrameSink::Finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_stopped && m_options.receiveOnly)
        m_cpuLast = ProcessCpuUs();
    m_stopped = true;
    if (m_keepLast && !m_last.empty())
        Save(m_last.data(), m_last.size(), L"last");
    if (m_result.stats.received > 1)
        m_result.cpuMsPerFrame = (m_cpuLast - m_cpuFirst) / 1000.0 / (m_result.stats.received - 1);
}

uint64_t FrameSink::Received()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result.stats.received;
}

void FrameSink::Save(const uint8_t* data, size_t size, const std::wstring& tag)
{
    const std::wstring path = m_options.outDir + L"\\" + m_options.name + L"-" + tag + L".bmp";
    if (SaveFrameAsBmp(path, m_result.format, data, size))
        m_result.saved.push_back(path);
    else
        std::fprintf(stderr, "camgrab: could not save %ls\n", path.c_str());
}
