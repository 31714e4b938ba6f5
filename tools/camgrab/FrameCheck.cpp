/*
 * Classifies a frame from its bytes and accumulates the statistics of a run. CheckFrame asks the
 * pattern decoder first, where its header was available at build time, and falls back to a count
 * of zero bytes; FrameStats::Add then takes the result with its arrival time. Write and arrival
 * times both come from the performance counter through CounterToUs, which is what makes their
 * difference an age. FrameStats has no lock, so callers must serialise access to it.
 */
#include "tools/camgrab/FrameCheck.h"

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <numeric>

#if __has_include("patterncam/PatternFrame.h")
#include "patterncam/PatternFrame.h"
#define CAMGRAB_HAVE_PATTERN 1
#endif

namespace {

struct SubtypeName
{
    const GUID* guid;
    const char* name;
};

const SubtypeName kSubtypeNames[] = {
    {&MEDIASUBTYPE_RGB24, "RGB24"},   {&MEDIASUBTYPE_RGB32, "RGB32"}, {&MEDIASUBTYPE_RGB565, "RGB565"},
    {&MEDIASUBTYPE_RGB555, "RGB555"}, {&MEDIASUBTYPE_RGB8, "RGB8"},   {&MEDIASUBTYPE_YUY2, "YUY2"},
    {&MEDIASUBTYPE_UYVY, "UYVY"},     {&MEDIASUBTYPE_NV12, "NV12"},   {&MEDIASUBTYPE_YV12, "YV12"},
    {&MEDIASUBTYPE_IYUV, "I420"},
};

// A frame that is almost all zero bytes is the virtual camera's fallback
// picture: a zero fill with a small disc drawn over it.
bool MostlyZero(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    // The step is forced odd so that the samples move through all byte positions of 2- and 4-byte
    // pixels instead of hitting one channel each time. A frame of 8294400 bytes gives 126, made
    // 127.
    const size_t step = std::max<size_t>(1, size / 65536) | 1;
    size_t seen = 0, zero = 0;
    for (size_t i = 0; i < size; i += step, ++seen)
        zero += data[i] == 0;
    // The 97 % test in whole numbers: of 1000 samples, 970 zeros pass and 969 do not.
    return zero * 100 >= seen * 97;
}

} // namespace

std::string VideoFormat::SubtypeName() const
{
    for (const auto& entry : kSubtypeNames)
        if (IsEqualGUID(*entry.guid, subtype))
            return entry.name;
    // A subtype outside the table is shown by the four bytes of Data1, where FOURCC subtypes keep
    // their code; the zeroed array supplies the terminator.
    char text[8] = {};
    std::memcpy(text, &subtype.Data1, 4);
    return text;
}

bool SubtypeOfName(const std::string& name, GUID* subtype)
{
    for (const auto& entry : kSubtypeNames) {
        if (name == entry.name) {
            *subtype = *entry.guid;
            return true;
        }
    }
    // *subtype keeps its former value for an unknown name.
    return false;
}

std::wstring VideoFormat::Describe() const
{
    wchar_t text[160];
    std::swprintf(text, 160, L"%dx%d %hs, %d bits per pixel, %u bytes per frame", width, height, SubtypeName().c_str(),
                  bitCount, frameBytes);
    return text;
}

namespace {

int64_t CounterToUs(int64_t ticks)
{
    // The frequency is fixed while the system runs, so one query serves all calls.
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    // Multiplied in floating point: a 64-bit integer product would overflow past about 9.2e12
    // ticks, some 10.7 days at 10 MHz.
    return static_cast<int64_t>(static_cast<long double>(ticks) * 1000000 / frequency);
}

} // namespace

int64_t NowUs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return CounterToUs(now.QuadPart);
}

int64_t SystemNowUs()
{
    constexpr int64_t kUnixEpochIn100ns = 116444736000000000; // 1970-01-01 counted from 1601-01-01
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - kUnixEpochIn100ns) / 10;
}

FrameInfo CheckFrame(const VideoFormat& format, const uint8_t* data, size_t size)
{
    FrameInfo info;
#ifdef CAMGRAB_HAVE_PATTERN
    const auto decoded = patterncam::Decode(data, size, format.subtype.Data1, format.width, format.height);
    switch (decoded.state) {
    case patterncam::FrameState::Valid:
        info.kind = FrameKind::Pattern;
        info.number = decoded.first->frameNumber;
        info.writtenUs = CounterToUs(decoded.first->qpcTicks);
        return info;
    case patterncam::FrameState::Torn:
        info.kind = FrameKind::Torn;
        return info;
    case patterncam::FrameState::NoStamp:
        break;
    }
    // One stamp present: a frame caught half written is torn as well.
    if (decoded.first || decoded.last) {
        info.kind = FrameKind::Torn;
        return info;
    }
#endif
    // Reached when no stamp was found, or for every frame when built without the decoder. An empty
    // frame becomes Other.
    info.kind = MostlyZero(data, size) ? FrameKind::Fallback : FrameKind::Other;
    return info;
}

uint64_t FrameDigest(const uint8_t* data, size_t size)
{
    // FNV-1a over up to 16384 evenly spread bytes plus the first and last 64.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&](uint8_t b) { hash = (hash ^ b) * 1099511628211ull; };
    const size_t step = std::max<size_t>(1, size / 16384);
    for (size_t i = 0; i < size; i += step)
        mix(data[i]);
    // Mixes in both edges, which the step may miss. The limit keeps frames under 64 bytes inside
    // their buffer.
    for (size_t i = 0; i < std::min<size_t>(64, size); ++i) {
        mix(data[i]);
        mix(data[size - 1 - i]);
    }
    return hash;
}

void FrameStats::Add(const FrameInfo& info, int64_t arrivalUs)
{
    if (received == 0)
        firstArrivalUs = arrivalUs;
    lastArrivalUs = arrivalUs;
    ++received;
    switch (info.kind) {
    case FrameKind::Torn:
        ++torn;
        // Kinds other than Pattern leave before the number logic, so a torn frame between two
        // frames numbered 6 does not hide that the second is a repeat.
        return;
    case FrameKind::Fallback:
        ++fallback;
        return;
    case FrameKind::Other:
        ++other;
        return;
    case FrameKind::Received:
        ++unchecked;
        return;
    case FrameKind::Pattern:
        break;
    }
    ++pattern;
    if (info.writtenUs >= 0)
        agesMs.push_back((arrivalUs - info.writtenUs) / 1000.0);
    // Numbers 5, 6, 6, 9, 7 give three advanced (5, 6, 9), one repeated, two skipped (7 and 8) and
    // one stale (the late 7). Another 7 would count as repeated, because it is compared with the
    // frame just before and not with the highest.
    if (!m_havePattern) {
        m_havePattern = true;
        firstNumber = m_highest = info.number;
        ++advanced;
    } else if (info.number > m_highest) {
        ++advanced;
        skipped += info.number - m_highest - 1;
        m_highest = info.number;
    } else if (info.number == m_previous) {
        ++repeated;
    } else {
        ++stale;
    }
    m_previous = info.number;
    lastNumber = info.number;
}

double FrameStats::FramesPerSecond() const
{
    if (received < 2 || lastArrivalUs <= firstArrivalUs)
        return 0;
    // Frames bound one interval fewer than their count: 31 frames over one second are 30 per
    // second.
    return (received - 1) * 1e6 / static_cast<double>(lastArrivalUs - firstArrivalUs);
}

double FrameStats::AgeMean() const
{
    if (agesMs.empty())
        return 0;
    return std::accumulate(agesMs.begin(), agesMs.end(), 0.0) / agesMs.size();
}

double FrameStats::AgePercentile(double p) const
{
    if (agesMs.empty())
        return 0;
    // Sorts a copy, so agesMs stays in arrival order.
    std::vector<double> sorted = agesMs;
    std::sort(sorted.begin(), sorted.end());
    // Rounds to the nearest rank: with five ages, p = 50 gives index 2 and p = 95 gives 4.3, cut
    // to 4, the largest.
    size_t index = static_cast<size_t>(p / 100.0 * (sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}
