#include "FrameSink.h"

#include "ImageFile.h"

#include <algorithm>

namespace {

int64_t ProcessCpuUs()
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user))
        return 0;
    auto us = [](const FILETIME &t) { return ((static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10; };
    return us(kernel) + us(user);
}

} // namespace

FrameSink::FrameSink(const Options &o, GrabResult &result)
    : options_(o), result_(result),
      keepLast_(std::find(o.save.begin(), o.save.end(), -1) != o.save.end())
{
    frameEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!o.logFile.empty()) {
        log_ = _wfopen(o.logFile.c_str(), L"w");
        if (log_)
            std::fprintf(log_, "index,arrival_us,kind,number,written_us,digest\n");
        else
            std::fprintf(stderr, "camgrab: cannot write %ls\n", o.logFile.c_str());
    }
}

FrameSink::~FrameSink()
{
    if (log_)
        std::fclose(log_);
    if (frameEvent_)
        CloseHandle(frameEvent_);
}

STDMETHODIMP FrameSink::QueryInterface(REFIID iid, void **out)
{
    if (!out)
        return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISampleGrabberCB)) {
        *out = static_cast<ISampleGrabberCB *>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP FrameSink::SampleCB(double, IMediaSample *sample)
{
    const int64_t arrival = NowUs();
    BYTE *data = nullptr;
    if (!sample || FAILED(sample->GetPointer(&data)) || !data)
        return S_OK;
    const size_t size = static_cast<size_t>(std::max<long>(0, sample->GetActualDataLength()));
    const FrameInfo info = CheckFrame(result_.format, data, size);
    const int64_t cpu = ProcessCpuUs();

    std::lock_guard<std::mutex> lock(mutex_);
    // Frames beyond the ones asked for come while the graph is being stopped.
    if (stopped_ || (options_.seconds <= 0 && result_.stats.received >= static_cast<uint64_t>(options_.frames)))
        return S_OK;
    result_.stats.Add(info, arrival);
    const uint64_t index = result_.stats.received;
    if (index == 1)
        cpuFirst_ = cpu;
    cpuLast_ = cpu;
    if (log_)
        std::fprintf(log_, "%llu,%lld,%d,%llu,%lld,%016llx\n", static_cast<unsigned long long>(index),
                     static_cast<long long>(arrival), static_cast<int>(info.kind),
                     static_cast<unsigned long long>(info.number), static_cast<long long>(info.writtenUs),
                     static_cast<unsigned long long>(FrameDigest(data, size)));
    if (std::find(options_.save.begin(), options_.save.end(), static_cast<int>(index)) != options_.save.end())
        Save(data, size, std::to_wstring(index));
    if (keepLast_)
        last_.assign(data, data + size);
    SetEvent(frameEvent_);
    return S_OK;
}

void FrameSink::StopCounting()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
}

void FrameSink::Finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    if (keepLast_ && !last_.empty())
        Save(last_.data(), last_.size(), L"last");
    if (result_.stats.received > 1)
        result_.cpuMsPerFrame = (cpuLast_ - cpuFirst_) / 1000.0 / (result_.stats.received - 1);
}

uint64_t FrameSink::Received()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return result_.stats.received;
}

void FrameSink::Save(const uint8_t *data, size_t size, const std::wstring &tag)
{
    const std::wstring path = options_.outDir + L"\\" + options_.name + L"-" + tag + L".bmp";
    if (SaveFrameAsBmp(path, result_.format, data, size))
        result_.saved.push_back(path);
    else
        std::fprintf(stderr, "camgrab: could not save %ls\n", path.c_str());
}
