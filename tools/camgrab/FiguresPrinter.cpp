#include "tools/camgrab/FiguresPrinter.h"

#include "tools/camgrab/ProcessFigures.h"

#include <chrono>

FiguresPrinter::FiguresPrinter(double everySeconds, std::function<void(double)> extra) : m_extra(std::move(extra))
{
    if (everySeconds > 0)
        m_thread = std::thread([this, everySeconds] { Run(everySeconds); });
}

FiguresPrinter::~FiguresPrinter()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Each line at its due time, skipping the times a measurement overran
// (back to back they would keep the server busy for the whole run); one
// more at the end, so that a run's last figures are those of its end.
void FiguresPrinter::Run(double everySeconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(everySeconds));
    Clock::time_point due = start;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        const bool stopping = m_wake.wait_until(lock, due, [this] { return m_stopping; });
        lock.unlock();
        // The caller's lines first: they tell the moment of `at`, which
        // the measurement may leave far behind.
        const double at = std::chrono::duration<double>(Clock::now() - start).count();
        if (m_extra)
            m_extra(at);
        PrintProcessFigures(at);
        if (stopping)
            return;
        lock.lock();
        while (due <= Clock::now())
            due += every;
    }
}
