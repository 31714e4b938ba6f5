// What one delivered frame is: a pattern camera frame with its number (whole,
// or torn between two writes), the virtual camera's fallback picture, or
// something else; and the running statistics of a grab.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct VideoFormat
{
    GUID subtype{};
    int width = 0;
    int height = 0; // negative: top-down rows
    int bitCount = 0;
    uint32_t frameBytes = 0;
    std::wstring Describe() const;
    std::string SubtypeName() const;
};

// The DirectShow subtype of a name SubtypeName gives; false for other names.
bool SubtypeOfName(const std::string& name, GUID* subtype);

enum class FrameKind
{
    Pattern,
    Torn,
    Fallback,
    Other,
    Received, // not looked at (a receive-only grab), of the format's size
};

struct FrameInfo
{
    FrameKind kind = FrameKind::Other;
    uint64_t number = 0;    // pattern frame number (Pattern only)
    int64_t writtenUs = -1; // when the pattern camera made it, on the machine's clock; -1 unknown
};

// Classifies one frame of the given format.
FrameInfo CheckFrame(const VideoFormat& format, const uint8_t* data, size_t size);

// A cheap fingerprint of a frame, to tell whether two clients got the same bytes.
uint64_t FrameDigest(const uint8_t* data, size_t size);

// Microseconds on the clock the pattern camera stamps its frames with.
int64_t NowUs();

// Microseconds since 1970 on the system's wall clock: the clock a script's
// `date` reads, so a frame log can be set beside the moments a script logs.
int64_t SystemNowUs();

class FrameStats
{
public:
    void Add(const FrameInfo& info, int64_t arrivalUs);

    uint64_t received = 0;
    uint64_t pattern = 0;  // whole pattern frames
    uint64_t advanced = 0; // numbered above every earlier one
    uint64_t repeated = 0; // same number as the frame before
    uint64_t skipped = 0;  // numbers jumped over between advancing frames
    uint64_t stale = 0;    // numbered below the highest seen, after a newer one
    uint64_t torn = 0;
    uint64_t fallback = 0;
    uint64_t other = 0;
    uint64_t unchecked = 0; // received by a receive-only grab, the format's size
    uint64_t firstNumber = 0, lastNumber = 0;
    int64_t firstArrivalUs = 0, lastArrivalUs = 0;
    std::vector<double> agesMs; // delivery time minus write time, per whole pattern frame

    double FramesPerSecond() const;
    double AgePercentile(double p) const;
    double AgeMean() const;

private:
    bool m_havePattern = false;
    uint64_t m_previous = 0;
    uint64_t m_highest = 0;
};
