#pragma once
// A target that remembers every line it receives, for assertions.

#include "feeder/log/MessageTarget.h"

#include <mutex>
#include <string>
#include <vector>

struct CapturedLine
{
    int level;
    std::string text;
};

class CaptureTarget : public MessageTarget
{
public:
    explicit CaptureTarget(std::int32_t level) : MessageTarget(level) {}
    void write(int lineLevel, const char* text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back({lineLevel, text});
    }
    std::vector<CapturedLine> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
    // The bodies (text after the prefix) of the received lines.
    std::vector<std::string> bodies()
    {
        std::vector<std::string> result;
        for (const CapturedLine& line : taken())
            result.push_back(line.text.substr(27));
        return result;
    }

private:
    std::mutex mutex;
    std::vector<CapturedLine> lines;
};
