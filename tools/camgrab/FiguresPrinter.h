// The "figures:" lines of a grab, on a thread of their own: counting a
// process's handles costs thousands of calls to Wine's server, seconds
// each time on a busy machine (a minute and more beside 40 other
// processes of one prefix), and the Media Foundation grab reads its
// samples on the thread that would otherwise take them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class FiguresPrinter
{
public:
    // Prints at 0 s and every `everySeconds` after (none when it is 0 or
    // less); `extra` adds lines of the caller's before each.
    FiguresPrinter(double everySeconds, std::function<void(double atSeconds)> extra);
    // Prints the last lines (after a measurement under way).
    ~FiguresPrinter();
    FiguresPrinter(const FiguresPrinter&) = delete;
    FiguresPrinter& operator=(const FiguresPrinter&) = delete;

private:
    void Run(double everySeconds);

    std::function<void(double)> m_extra;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};
