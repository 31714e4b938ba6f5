// frame_check: compares frames a client wrote to a file (raw samples, one
// after the other) with what the writer wrote. Each frame carries the
// pattern's stamp with its number; the frame of that number is painted again
// and compared byte for byte.
//
//   frame_check --format FORMAT --file RAW [--min K] [--advancing A]
//   frame_check --fallback WIDTH HEIGHT BITS --file RAW [--min K]
//   frame_check --format FORMAT --file RAW --last-repeats
//
// A frame is exact (equal to the writer's frame of its number), torn (read
// while the writer wrote, which the block allows: its two stamps differ, or
// each of its rows is the same row of one of the writer's frames around
// that number), differing (a row of no such frame: a fault), or no
// pattern at all. With
// --fallback every frame must be the virtual camera's fallback picture: zeros
// and one disc of 20 x 20 pixels.
//
// Prints "RESULT frames=N exact=E torn=T differing=D other=O advancing=A"
// and exits 0 when at least K frames are exact (or fallback pictures), at
// least A of them (default K / 2) carry a number above every earlier one, and
// none differs. With --last-repeats it checks only that the file's last frame
// is the one before it, byte for byte ("RESULT frames=N last_repeats=0|1").
#include "patterncam/PatternFormats.h"
#include "patterncam/PatternPainter.h"
#include "shared/SharedVideoHeader.h"
#include "tests/clients/frame_check_rules.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFile(const std::wstring& path)
{
    std::vector<uint8_t> bytes;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

// A frame read while the writer overwrote it: every row is the same row of a
// frame within three of its number, or turns from one such frame into another (a reader preempted on a busy machine can
// see several writes go by; rows beyond the stamps depend on the frame
// number only).
bool IsTornRead(const patterncam::Capability& capability, uint32_t number, patterncam::RowGeometry geometry,
                const uint8_t* frame, size_t frameBytes)
{
    const size_t stamps[] = {0, (geometry.rows - 1) * geometry.stride};
    std::vector<std::vector<uint8_t>> candidates;
    // A reader kept from running in the middle of its copy (a busy machine)
    // goes on with rows the writer wrote up to a second later.
    for (uint32_t n = number - 3; n != number + 26; ++n) {
        patterncam::Stamp stamp;
        stamp.frameNumber = n;
        candidates.emplace_back(frameBytes);
        patterncam::PaintFrame(capability, stamp, candidates.back().data());
        // The stamps are compared on their own (they decode to one number).
        for (size_t at : stamps)
            std::memcpy(candidates.back().data() + at, frame + at, patterncam::kStampBytes);
    }
    // Writer and reader both copy front to back: where one overtook the other
    // a row turns from one frame into another, anywhere within it.
    for (size_t at = 0; at < frameBytes; at += geometry.stride) {
        const size_t length = frameBytes - at < geometry.stride ? frameBytes - at : geometry.stride;
        size_t prefix = 0;
        for (const auto& candidate : candidates) {
            size_t same = 0;
            while (same < length && candidate[at + same] == frame[at + same])
                ++same;
            prefix = same > prefix ? same : prefix;
        }
        bool found = prefix == length;
        for (const auto& candidate : candidates)
            found = found || std::memcmp(candidate.data() + at + prefix, frame + at + prefix, length - prefix) == 0;
        if (!found)
            return false;
    }
    return true;
}

struct Options
{
    int format = -1;
    int fallbackWidth = 0;
    int fallbackHeight = 0;
    int fallbackBits = 0;
    long minimum = 1;
    long minimumAdvancing = -1; // -1: the default, K / 2 (0 for fallback pictures)
    // The file is an AVI's frames: its last one may be cut off where Wine's
    // AVI Mux was stopped in the middle of writing it.
    bool lastMayBeCut = false;
    bool lastRepeats = false;
    std::wstring path;

    bool Fallback() const { return fallbackWidth > 0; }
    framecheck::Thresholds Thresholds() const { return {minimum, minimumAdvancing, Fallback()}; }
};

// False when the arguments do not describe a check (an unknown one is named).
bool ParseArguments(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--format" && i + 1 < argc)
            options.format = patterncam::CapabilityFromArgument(argv[++i]);
        else if (arg == L"--fallback" && i + 3 < argc) {
            options.fallbackWidth = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
            options.fallbackHeight = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
            options.fallbackBits = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
        } else if (arg == L"--file" && i + 1 < argc)
            options.path = argv[++i];
        else if (arg == L"--min" && i + 1 < argc)
            options.minimum = std::wcstol(argv[++i], nullptr, 10);
        else if (arg == L"--advancing" && i + 1 < argc)
            options.minimumAdvancing = std::wcstol(argv[++i], nullptr, 10);
        else if (arg == L"--last-may-be-cut")
            options.lastMayBeCut = true;
        else if (arg == L"--last-repeats")
            options.lastRepeats = true;
        else {
            std::fprintf(stderr, "frame_check: unknown argument %ls\n", arg.c_str());
            return false;
        }
    }
    if (options.path.empty())
        return false;
    return options.Fallback() || (options.format >= 0 && options.format < patterncam::CapabilityCount());
}

enum class Kind
{
    Exact,
    Torn,
    Differing,
    Other
};

// One frame against the writer's frame of the number its stamp carries.
Kind ClassifyPatternFrame(const patterncam::Capability& capability, const uint8_t* frame, size_t frameBytes,
                          size_t index, std::vector<uint8_t>& expected, uint32_t& number)
{
    const auto geometry = patterncam::GeometryFor(capability.subtype->Data1, capability.width, capability.height);
    const patterncam::Decoded decoded = patterncam::DecodeRows(frame, frameBytes, *geometry);
    if (decoded.state == patterncam::FrameState::Torn)
        return Kind::Torn;
    if (decoded.state != patterncam::FrameState::Valid)
        return Kind::Other;
    number = decoded.first->frameNumber;
    patterncam::PaintFrame(capability, *decoded.first, expected.data());
    if (std::memcmp(expected.data(), frame, frameBytes) == 0)
        return Kind::Exact;
    if (IsTornRead(capability, number, *geometry, frame, frameBytes))
        return Kind::Torn;
    size_t at = 0;
    while (expected[at] == frame[at])
        ++at;
    std::fprintf(stderr, "frame_check: frame %zu (number %u) differs from byte %zu on\n", index, number, at);
    return Kind::Differing;
}

// Every frame of the file: fallback pictures or the writer's frames.
framecheck::Tally CountFrames(const Options& options, const patterncam::Capability& capability,
                              const std::vector<uint8_t>& bytes, size_t frameBytes)
{
    framecheck::Tally tally;
    uint32_t highest = 0;
    bool any = false;
    std::vector<uint8_t> expected(frameBytes);
    for (size_t f = 0; f < bytes.size() / frameBytes; ++f) {
        const uint8_t* frame = bytes.data() + f * frameBytes;
        if (options.Fallback()) {
            if (framecheck::IsFallbackPicture(frame, frameBytes, options.fallbackBits))
                ++tally.exact;
            else
                ++tally.other;
            continue;
        }
        uint32_t number = 0;
        switch (ClassifyPatternFrame(capability, frame, frameBytes, f, expected, number)) {
        case Kind::Torn:
            ++tally.torn;
            continue;
        case Kind::Other:
            ++tally.other;
            continue;
        case Kind::Differing:
            ++tally.differing;
            continue;
        case Kind::Exact:
            break;
        }
        ++tally.exact;
        if (!any || number > highest) {
            ++tally.advancing;
            highest = number;
        }
        any = true;
    }
    return tally;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, options))
        return 2;

    patterncam::Capability capability{};
    size_t frameBytes;
    if (options.Fallback()) {
        frameBytes = static_cast<size_t>(sharedvideo::RowStride<int64_t>(options.fallbackWidth, options.fallbackBits)) *
                     options.fallbackHeight;
    } else {
        capability = patterncam::CapabilityAt(options.format);
        frameBytes = patterncam::FrameBytes(capability);
    }
    std::vector<uint8_t> bytes = ReadFile(options.path);
    const size_t cut = bytes.size() % frameBytes;
    if (options.lastMayBeCut && cut != 0 && bytes.size() > frameBytes) {
        std::fprintf(stderr, "frame_check: the last frame is cut off after %zu bytes; the whole ones are checked\n",
                     cut);
        bytes.resize(bytes.size() - cut);
    }
    if (bytes.empty() || bytes.size() % frameBytes != 0) {
        std::fprintf(stderr, "frame_check: %zu bytes are no whole number of %zu-byte frames\n", bytes.size(),
                     frameBytes);
        return 1;
    }

    if (options.lastRepeats) {
        const bool repeats = framecheck::LastFrameRepeats(bytes, frameBytes);
        std::printf("RESULT frames=%zu last_repeats=%d\n", bytes.size() / frameBytes, repeats ? 1 : 0);
        return repeats ? 0 : 1;
    }
    const framecheck::Tally tally = CountFrames(options, capability, bytes, frameBytes);
    std::printf("RESULT frames=%zu exact=%ld torn=%ld differing=%ld other=%ld advancing=%ld\n",
                bytes.size() / frameBytes, tally.exact, tally.torn, tally.differing, tally.other, tally.advancing);
    return framecheck::Passes(options.Thresholds(), tally) ? 0 : 1;
}
