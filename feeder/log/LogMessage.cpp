// Building log messages from a format or a finished text.

#include "feeder/log/LogMessage.h"

#include "feeder/log/LogDispatch.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Must hold the prefix, MaxFormattedBody characters, the line break and a NUL, so it has to grow
// with MaxFormattedBody.
constexpr std::size_t LineBufferSize = 1028;

bool passesBuildFilter(int level)
{
    const std::uint32_t options = logOptions;
    if (level <= maxLevel)
        return true;
    if (options & BuildAll)
        return true;
    // With maxLevel at Info, ForceDebug lets Debug (6) through but still not Trace (5).
    return (options & ForceDebug) && level == Debug;
}

void flatten(char* from, char* to)
{
    // Each break character becomes one space, so a CR LF pair leaves two spaces and the measured
    // length stays valid.
    for (char* c = from; c != to; ++c)
        if (*c == '\r' || *c == '\n')
            *c = ' ';
}

char* copyOf(const char* text)
{
    if (!text)
        return nullptr;
    std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

} // namespace

char logLevelLetter(int level)
{
    // One letter per level in enum order: 3 gives W, and 8 gives the dash, as does a value out of
    // range.
    static const char letters[] = "FSEWITDP-";
    return level >= 0 && level <= Unclassified ? letters[level] : '-';
}

LogMessage::LogMessage(int levelAndFlags, const char* format, ...)
{
    // Info + LogSendNow is 260; the mask gives 4 back.
    level = levelAndFlags & 0xFF;
    if (!passesBuildFilter(level))
        return;

    char line[LineBufferSize];
    logdispatch::printPrefix(line, logLevelLetter(level));
    prefixLength = PrefixLength;

    char* body = line + prefixLength;
    va_list args;
    va_start(args, format);
    int written = format ? std::vsnprintf(body, MaxFormattedBody + 1, format, args) : 0;
    va_end(args);
    if (written < 0)
        written = 0;
    if (!format)
        body[0] = '\0';
    // vsnprintf returns the length of the uncut text, so the stored body is measured instead.
    std::size_t bodyLength = std::strlen(body);
    if (logOptions & FlattenLines)
        flatten(body, body + bodyLength);
    body[bodyLength] = '\n';
    body[bodyLength + 1] = '\0';

    if (levelAndFlags & LogSendNow) {
        logdispatch::sendLine(level, line, prefixLength);
        return;
    }
    text = copyOf(line);
}

LogMessage::LogMessage(const char* finishedText, int levelAndFlags)
{
    level = levelAndFlags & 0xFF;
    if (!finishedText || !passesBuildFilter(level))
        return;

    const std::size_t bodyLength = std::strlen(finishedText);
    // Sized to the text, so unlike the formatting constructor this one cuts nothing; the 2 are for
    // the line break and the NUL.
    text = static_cast<char*>(std::malloc(PrefixLength + bodyLength + 2));
    if (!text)
        return;
    logdispatch::printPrefix(text, logLevelLetter(level));
    prefixLength = PrefixLength;
    char* body = text + prefixLength;
    std::memcpy(body, finishedText, bodyLength);
    if (logOptions & FlattenLines)
        flatten(body, body + bodyLength);
    body[bodyLength] = '\n';
    body[bodyLength + 1] = '\0';

    if (levelAndFlags & LogSendNow)
        send();
}

// Each object frees its own text, so a copy needs a separate one; a shared pointer would be freed
// twice.
LogMessage::LogMessage(const LogMessage& other)
    : level(other.level), text(copyOf(other.text)), prefixLength(other.prefixLength)
{}

LogMessage& LogMessage::operator=(const LogMessage& other)
{
    if (this == &other)
        return *this;
    // Copied before the old text is freed; if memory runs out, the message ends up without text
    // and send() does nothing.
    char* copy = copyOf(other.text);
    std::free(text);
    text = copy;
    level = other.level;
    prefixLength = other.prefixLength;
    return *this;
}

LogMessage::~LogMessage()
{
    std::free(text);
}

void LogMessage::send() const
{
    if (!text)
        return;
    logdispatch::sendLine(level, text, prefixLength);
}
