// frame_check's rules on what it found in a client's file, apart from reading
// the file and painting the writer's frames, so that they are tested as
// tables (frame_check_rules_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace framecheck {

// How the frames of a file came out.
struct Tally
{
    long exact = 0;
    long torn = 0;
    long differing = 0;
    long other = 0;
    long advancing = 0;
};

// What a check asks for: at least `minimum` exact frames (or fallback
// pictures), at least `minimumAdvancing` of them advancing (-1: the default,
// minimum / 2, none for fallback pictures).
struct Thresholds
{
    long minimum = 1;
    long minimumAdvancing = -1;
    bool fallback = false;
};

// Enough exact frames, enough of them advancing, none differing, and for
// fallback pictures nothing else.
bool Passes(const Thresholds& thresholds, const Tally& tally);

// The virtual camera's fallback picture: zeros but for at most one 20 x 20
// disc of non-zero pixels.
bool IsFallbackPicture(const uint8_t* frame, size_t bytes, int bitsPerPixel);

// The file's last frame is the one before it, byte for byte: a client that
// went on receiving after its writer was killed holds the writer's last frame.
bool LastFrameRepeats(const std::vector<uint8_t>& bytes, size_t frameBytes);

} // namespace framecheck
