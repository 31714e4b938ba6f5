#include "tools/pattern_feed/WriteWatch.h"

#include "shared/BlockName.h"
#include "shared/Clock.h"
#include "shared/FrameRecord.h"

#include <cstdio>

namespace {

// Often enough to place a write against a 500 ms budget, seldom enough to
// cost the writer nothing worth measuring.
constexpr DWORD kLookEveryMs = 5;

// The full clock value of a stamp the record holds in 32 bits, taken within
// half an hour of `nowUs`, before it or (the writer published after our
// look at the clock) just after it.
uint64_t FullTime(uint32_t stampUs, uint64_t nowUs)
{
    return nowUs + sharedvideo::MicrosecondsBetween(static_cast<uint32_t>(nowUs), stampUs);
}

} // namespace

void WriteWatch::Start(const std::vector<std::wstring>& blocks)
{
    for (const std::wstring& name : blocks) {
        Block block;
        block.name = name;
        block.mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
        if (!block.mapping)
            if (const auto local = sharedvideo::LocalNameOf(name))
                block.mapping.reset(OpenFileMappingW(FILE_MAP_READ, FALSE, local->data()));
        if (block.mapping)
            block.view.map(block.mapping.get(), sizeof(SharedFrameRecord));
        if (!block.view)
            std::fprintf(stderr, "pattern_feed: %ls cannot be watched (error %lu)\n", name.c_str(), GetLastError());
        m_blocks.push_back(std::move(block));
    }
    m_thread = std::thread([this] { Run(); });
}

void WriteWatch::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void WriteWatch::Run()
{
    // Above the writer's threads: a watch that the machine keeps from running
    // sees less of a long write, never more.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    while (!m_stop) {
        const uint64_t nowUs = sharedvideo::ClockMicroseconds();
        if (m_lastLookUs != 0 && nowUs - m_lastLookUs >= m_leastUs) {
            std::printf("watch blind from_us=%llu to_us=%llu ms=%.1f\n", static_cast<unsigned long long>(m_lastLookUs),
                        static_cast<unsigned long long>(nowUs), (nowUs - m_lastLookUs) / 1000.0);
            std::fflush(stdout);
        }
        m_lastLookUs = nowUs;
        for (Block& block : m_blocks)
            if (block.view)
                Look(block);
        Sleep(kLookEveryMs);
    }
}

void WriteWatch::Look(Block& block)
{
    const SharedFrameRecord* record = sharedvideo::FrameRecordOf(block.view.data());
    if (!sharedvideo::HasFrameRecord(*record))
        return;
    // The clock between two reads of the same odd value: the write was
    // unfinished at that very moment, as a reader judges a stall.
    const uint32_t before = sharedvideo::AcquireSequence(record);
    const uint64_t nowUs = sharedvideo::ClockMicroseconds();
    const uint32_t after = sharedvideo::AcquireSequence(record);
    if ((before & 1u) && after == before) {
        if (!block.watching || block.sequence != before) {
            if (block.watching)
                Report(block, block.lastUs, "seen");
            block.watching = true;
            block.sequence = before;
            block.firstUs = nowUs;
        }
        block.lastUs = nowUs;
        return;
    }
    if (!block.watching || after == block.sequence)
        return;
    // The write ended. Right after it, the record holds the writer's own
    // stamp of its end; once another frame followed, only the last look.
    SharedFrameRecord snapshot{};
    if (after == block.sequence + 1 && sharedvideo::SnapshotFrameRecord(record, &snapshot) &&
        snapshot.sequence == after)
        Report(block, FullTime(snapshot.publishedUs, nowUs), "published");
    else
        Report(block, block.lastUs, "seen");
    block.watching = false;
}

void WriteWatch::Report(Block& block, uint64_t toUs, const char* end) const
{
    const uint64_t spanUs = toUs > block.firstUs ? toUs - block.firstUs : 0;
    if (spanUs > block.longestUs)
        block.longestUs = spanUs;
    if (spanUs < m_leastUs)
        return;
    std::printf("slow write block=%ls sequence=%lu from_us=%llu to_us=%llu ms=%.1f end=%s longest_ms=%.1f\n",
                block.name.c_str(), static_cast<unsigned long>(block.sequence),
                static_cast<unsigned long long>(block.firstUs), static_cast<unsigned long long>(toUs), spanUs / 1000.0,
                end, block.longestUs / 1000.0);
    std::fflush(stdout);
}
