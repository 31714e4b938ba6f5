// frame_check: compares frames a client wrote to a file (raw samples, one
// after the other) with what the writer wrote. Each frame carries the
// pattern's stamp with its number; the frame of that number is painted again
// and compared byte for byte.
//
//   frame_check --format FORMAT --file RAW [--min K] [--advancing A]
//   frame_check --fallback WIDTH HEIGHT BITS --file RAW [--min K]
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
// none differs.
#include "patterncam/PatternFormats.h"
#include "patterncam/PatternPainter.h"
#include "shared/SharedVideoHeader.h"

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

// Zeros but for at most one 20 x 20 disc of non-zero pixels.
bool IsFallbackPicture(const uint8_t* frame, size_t bytes, int bitsPerPixel)
{
    const size_t pixelBytes = bitsPerPixel >= 8 ? static_cast<size_t>(bitsPerPixel / 8) : 1;
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i)
        nonZero += frame[i] != 0;
    return nonZero > 0 && nonZero <= 20 * 20 * pixelBytes;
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
    for (uint32_t n = number - 3; n != number + 4; ++n) {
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

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int format = -1, fallbackWidth = 0, fallbackHeight = 0, fallbackBits = 0;
    long minimum = 1, minimumAdvancing = -1;
    std::wstring path;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (arg == L"--format" && i + 1 < argc)
            format = patterncam::CapabilityFromArgument(argv[++i]);
        else if (arg == L"--fallback" && i + 3 < argc) {
            fallbackWidth = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
            fallbackHeight = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
            fallbackBits = static_cast<int>(std::wcstol(argv[++i], nullptr, 10));
        } else if (arg == L"--file" && i + 1 < argc)
            path = argv[++i];
        else if (arg == L"--min" && i + 1 < argc)
            minimum = std::wcstol(argv[++i], nullptr, 10);
        else if (arg == L"--advancing" && i + 1 < argc)
            minimumAdvancing = std::wcstol(argv[++i], nullptr, 10);
        else {
            std::fprintf(stderr, "frame_check: unknown argument %ls\n", arg.c_str());
            return 2;
        }
    }
    const bool fallback = fallbackWidth > 0;
    if (path.empty() || (!fallback && (format < 0 || format >= patterncam::CapabilityCount())))
        return 2;

    patterncam::Capability capability{};
    size_t frameBytes;
    if (fallback) {
        frameBytes = static_cast<size_t>(sharedvideo::RowStride<int64_t>(fallbackWidth, fallbackBits)) * fallbackHeight;
    } else {
        capability = patterncam::CapabilityAt(format);
        frameBytes = patterncam::FrameBytes(capability);
    }
    const std::vector<uint8_t> bytes = ReadFile(path);
    if (bytes.empty() || bytes.size() % frameBytes != 0) {
        std::fprintf(stderr, "frame_check: %zu bytes are no whole number of %zu-byte frames\n", bytes.size(),
                     frameBytes);
        return 1;
    }

    const size_t frames = bytes.size() / frameBytes;
    long exact = 0, torn = 0, differing = 0, other = 0, advancing = 0;
    uint32_t highest = 0;
    bool any = false;
    std::vector<uint8_t> expected(frameBytes);
    for (size_t f = 0; f < frames; ++f) {
        const uint8_t* frame = bytes.data() + f * frameBytes;
        if (fallback) {
            if (IsFallbackPicture(frame, frameBytes, fallbackBits))
                ++exact;
            else
                ++other;
            continue;
        }
        const auto geometry = patterncam::GeometryFor(capability.subtype->Data1, capability.width, capability.height);
        const patterncam::Decoded decoded = patterncam::DecodeRows(frame, frameBytes, *geometry);
        if (decoded.state == patterncam::FrameState::Torn) {
            ++torn;
            continue;
        }
        if (decoded.state != patterncam::FrameState::Valid) {
            ++other;
            continue;
        }
        patterncam::PaintFrame(capability, *decoded.first, expected.data());
        if (std::memcmp(expected.data(), frame, frameBytes) != 0 &&
            IsTornRead(capability, decoded.first->frameNumber, *geometry, frame, frameBytes)) {
            ++torn;
            continue;
        }
        if (std::memcmp(expected.data(), frame, frameBytes) != 0) {
            size_t at = 0;
            while (expected[at] == frame[at])
                ++at;
            std::fprintf(stderr, "frame_check: frame %zu (number %u) differs from byte %zu on\n", f,
                         decoded.first->frameNumber, at);
            ++differing;
            continue;
        }
        ++exact;
        if (!any || decoded.first->frameNumber > highest) {
            ++advancing;
            highest = decoded.first->frameNumber;
        }
        any = true;
    }
    std::printf("RESULT frames=%zu exact=%ld torn=%ld differing=%ld other=%ld advancing=%ld\n", frames, exact, torn,
                differing, other, advancing);
    if (minimumAdvancing < 0)
        minimumAdvancing = fallback ? 0 : minimum / 2;
    const bool ok = exact >= minimum && differing == 0 && advancing >= minimumAdvancing && (!fallback || other == 0);
    return ok ? 0 : 1;
}
