// The rules that decide the checks of the test scripts, on parsed frame logs,
// figures and listings. Each gives its verdict and the figures that decided it.
#pragma once

#include "tools/verdict/Records.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace verdict {

struct Verdict
{
    bool pass = false;
    std::string reason;
};

using FrameLog = std::vector<FrameRecord>;

// A frame number that several clients got carries the same bytes. The
// stamps sit in the first and last rows, so a copy that overtook a preempted
// writer in mid-frame can pass as whole. That is the block's nature (no lock
// between writer and readers), and a client whose tick happens to fall on the
// writer's own tick meets it mid-frame for a whole run: up to a third of that
// one client's frames. A quarter of the shared numbers may therefore differ;
// clients reading different blocks or garbage differ on nearly all of them.
// At least 10 numbers must be shared.
Verdict SameFrames(const std::vector<FrameLog>& logs);

// From `fromUs` on (arrival time), at least 10 frames, all of kind `kind`.
Verdict AllKindAfter(const FrameLog& log, int64_t fromUs, int kind);

// The last `count` frames all carry the same bytes.
Verdict EndsOnOneFrame(const FrameLog& log, size_t count);

// A writer killed while clients read: the last `count` frames are the
// writer's last frame (one digest) or, when it died inside a frame, the
// fallback picture from some point on; never a torn or foreign frame.
Verdict EndsOnLastFrameOrFallback(const FrameLog& log, size_t count);

// From `fromUs` on, whole pattern frames advance at least 20 times.
Verdict AdvancesAfter(const FrameLog& log, int64_t fromUs);

// The moment a copy of a client's log was taken (while the client still ran):
// the arrival of the last frame it holds, 0 when it holds none. A case copies
// a log at the moment it wants to judge from, and judges once all have ended.
int64_t LastArrival(const FrameLog& copy);

// Fallback pictures only before the first frame of another kind: the
// camera's few buffers may carry several filled before the block was read.
Verdict FallbackOnlyAtStart(const FrameLog& log);

// The same, but a fallback picture later on is the camera's due while its
// writer stood mid-frame for the readers' stall budget: one that arrived
// during a write of `writes` that stayed unfinished at least `budgetUs`
// (from its first sight to `lateUs` after its end, as the samples filled
// while it stood reach the client a little later) counts as owed. A fallback
// picture outside such a write, or with no such write at all, fails.
Verdict FallbackOnlyAtStartOrInStalls(const FrameLog& log, const std::vector<SlowWrite>& writes, int64_t budgetUs,
                                      int64_t lateUs);

// A process that ran at least 60 s has no more threads, at most 2 more
// handles and at most 1 MiB more private memory at its end than at 10 s.
Verdict NoGrowth(const std::vector<Figures>& figures);

// A figure of a process's result line (`key`, its text as printed) is at
// least `least`. A figure that is missing or no number counts as 0, as the
// shell's arithmetic has it.
Verdict AtLeast(const std::string& key, const std::string& value, double least);

// Which cameras a client lists around one channel's registration: `channel`
// is listed (or not, `listed` false), and the other channels are those of
// `like` (a listing taken before, or all eight).
Verdict CamerasListed(const std::set<int>& channels, int channel, bool listed, const std::set<int>& like);

} // namespace verdict
