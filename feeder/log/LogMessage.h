#pragma once
// One log line: level letter, local time stamp, body, line feed. Build it on
// the stack and call send(), or add LogSendNow to the level.

#include "feeder/log/LogLevel.h"

#include <cstdint>

class LogMessage
{
public:
    // The length of "L yyyy/mm/dd hh:mm:ss.mmm  ".
    static constexpr std::uint32_t PrefixLength = 27;
    // Room for a formatted body: longer bodies are cut.
    static constexpr std::uint32_t MaxFormattedBody = 1019 - PrefixLength;

    // Body formatted printf-style (8-bit text in the local code page).
    LogMessage(int levelAndFlags, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
    // Body taken unchanged and uncut; a null text builds an empty message.
    LogMessage(const char* text, int levelAndFlags);

    LogMessage(const LogMessage& other);
    LogMessage& operator=(const LogMessage& other);
    ~LogMessage();

    // Hands the line to the targets that admit it; nothing when the message is
    // empty. May be called more than once.
    void send() const;

    int level = 0;
    char* text = nullptr; // whole line, or null (filtered out / already sent)
    std::uint32_t prefixLength = 0;
};

// The letter of a level ('-' above Unclassified).
char logLevelLetter(int level);
