// How long the writer's frame writes stay unfinished, as its own blocks show
// it: a thread of the writer process looks at each block's frame record every
// few milliseconds and prints every write it saw unfinished for at least a
// given time, and every stretch of that time it could not look (its own
// thread kept from running, as the writer's may have been: a write that
// began and ended inside such a stretch is not seen at all). Readers take a writer that stays mid-frame for their stall
// budget for one that stopped there and show their fallback picture; a test
// case holds the pictures its clients saw against these lines.
#pragma once

#include <windows.h>

#include "shared/BlockHandles.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class WriteWatch
{
public:
    // Writes seen unfinished for at least `leastUs` are printed.
    explicit WriteWatch(uint64_t leastUs) : m_leastUs(leastUs) {}
    ~WriteWatch() { Stop(); }
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;

    // Watches the blocks (opened as readers open them), until Stop.
    void Start(const std::vector<std::wstring>& blocks);
    void Stop();

private:
    struct Block
    {
        std::wstring name;
        sharedvideo::ScopedHandle mapping;
        sharedvideo::ScopedView view;
        bool watching = false;  // an unfinished write is being watched...
        uint32_t sequence = 0;  // ...its odd sequence value
        uint64_t firstUs = 0;   // the clock when it was first seen unfinished
        uint64_t lastUs = 0;    // ...and when last
        uint64_t longestUs = 0; // the longest write seen so far
    };

    void Run();
    void Look(Block& block);
    void Report(Block& block, uint64_t toUs, const char* end) const;

    uint64_t m_leastUs;
    uint64_t m_lastLookUs = 0;
    std::vector<Block> m_blocks;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
