// Sending a line: level filter, folding of repeated bodies, delivery.

#include "feeder/log/LogDispatch.h"
#include "feeder/log/LogMessage.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

// The starting value folds repeats. setupLogging replaces it with FlattenLines alone, after which
// sendLine hands each admitted line straight to deliver and leaves the repeat state untouched.
std::uint32_t logOptions = FoldRepeats | FlattenLines;

namespace {

// The log lock: an SRW lock needs no construction or destruction, so it
// still works for messages sent while static objects are torn down.
SRWLOCK logLock = SRWLOCK_INIT;

constexpr std::size_t RememberedBodySize = 1023;
constexpr std::size_t LineBufferSize = 1028;

// The repeat state. Bodies longer than the buffer are remembered cut, with
// their full length and a hash, so two long bodies are compared in full.
struct RepeatState
{
    // Zero matches no level letter, so the first ordinary line is not taken for a repeat.
    char letter = 0;
    char body[RememberedBodySize] = {};
    std::size_t bodyLength = 0;
    std::uint64_t bodyHash = 0;
    std::int32_t level = 255;
    // Repeats after the first occurrence: the second identical line makes this 1.
    std::uint32_t count = 0;
};
RepeatState repeat;

struct LockGuard
{
    LockGuard() { AcquireSRWLockExclusive(&logLock); }
    ~LockGuard() { ReleaseSRWLockExclusive(&logLock); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
};

// 64-bit FNV-1a. The cast to unsigned char keeps bytes above 127 from being sign-extended into the
// upper hash bits.
std::uint64_t hashOf(const char* text, std::size_t length)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(text[i]);
        hash *= 1099511628211ull;
    }
    return hash;
}

// 10, 11, 20, 30 ... 90, 100, 110, 200 ... 900, 1000, 1100, 2000 ...
bool isMilestone(std::uint32_t count)
{
    if (count < 10)
        return false;
    // 64 bits are needed: for a count above one billion, power * 10 reaches 10,000,000,000, which
    // would wrap in 32 bits and spoil the loop's end test.
    std::uint64_t power = 1;
    while (power * 10 <= count)
        power *= 10;
    // Up to 1.1 times the power the step is one size finer, which lets 11 and 110 through. For
    // 110, power drops from 100 to 10 and 110 % 10 is 0; for 120 it stays 100 and the remainder 20
    // rejects it.
    if (count <= 11 * power / 10)
        power /= 10;
    return count % power == 0;
}

// "l yyyy/..  Repeated N times: body" with the remembered level's lower-case
// letter. A cut line still ends with a line feed. Called under the log lock.
void printRepeatLine(char* out)
{
    static const char repeatLetters[] = "fsewitdp-";
    const int level = repeat.level;
    logdispatch::printPrefix(out, level >= 0 && level <= Unclassified ? repeatLetters[level] : '-');
    int written = std::snprintf(out + LogMessage::PrefixLength, LineBufferSize - LogMessage::PrefixLength,
                                "Repeated %lu times: %s", static_cast<unsigned long>(repeat.count), repeat.body);
    // The remembered body normally brings its own line feed. When the text fills the buffer, end
    // is 1027 and the line feed overwrites the last character, at index 1026.
    std::size_t end = std::strlen(out);
    if (written < 0 || end + 1 >= LineBufferSize)
        out[LineBufferSize - 2] = '\n';
}

void remember(char letter, int level, const char* body)
{
    std::size_t length = std::strlen(body);
    repeat.letter = letter;
    repeat.level = level;
    repeat.bodyLength = length;
    repeat.bodyHash = hashOf(body, length);
    if (length < RememberedBodySize) {
        std::memcpy(repeat.body, body, length + 1);
    } else {
        // A body of 1023 bytes or more keeps its first 1021, then a line feed and the terminator,
        // so a repeat line can print it like a short one.
        std::memcpy(repeat.body, body, RememberedBodySize - 2);
        repeat.body[RememberedBodySize - 2] = '\n';
        repeat.body[RememberedBodySize - 1] = '\0';
    }
    repeat.count = 0;
}

bool isRepeat(char letter, const char* body)
{
    if (letter != repeat.letter)
        return false;
    std::size_t length = std::strlen(body);
    if (length != repeat.bodyLength || hashOf(body, length) != repeat.bodyHash)
        return false;
    // For a cut body the byte at index 1021 is the substituted line feed, so only the 1021 bytes
    // before it are compared. The length and hash checked above cover the rest.
    std::size_t compared = length < RememberedBodySize ? length : RememberedBodySize - 2;
    return std::memcmp(body, repeat.body, compared) == 0;
}

} // namespace

namespace logdispatch {

void printPrefix(char* out, char letter)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The prefix is 27 characters plus the terminator, so `out` needs room for at least 28 bytes.
    std::snprintf(out, LogMessage::PrefixLength + 1, "%c %04d/%02d/%02d %02d:%02d:%02d.%03d  ", letter, now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

void sendLine(int level, const char* line, std::uint32_t prefixLength)
{
    const std::uint32_t options = logOptions;
    if (level > maxLevel && !((options & ForceDebug) && level == Debug))
        return;
    if (!(options & FoldRepeats)) {
        deliver(level, level, line);
        return;
    }

    const char letter = line[0];
    const char* body = line + prefixLength;
    char repeatLine[LineBufferSize];
    bool sendRepeatLine = false;
    int repeatLevel = 0;
    bool deliverMessage = true;
    {
        // The lock ends with this block, before any delivery. A target may log from its write(),
        // which comes back here, and an SRW lock cannot be taken twice by one thread.
        LockGuard lock;
        if (isRepeat(letter, body)) {
            // The first repeat is still delivered, counts 2 to 9 are silent, and count 10 sends
            // the summary in place of the message.
            const std::uint32_t count = ++repeat.count;
            if (isMilestone(count)) {
                printRepeatLine(repeatLine);
                sendRepeatLine = true;
                repeatLevel = repeat.level;
                deliverMessage = false;
            } else {
                deliverMessage = count == 1;
            }
        } else {
            // A different line closes the run. After 7 repeats "Repeated 7 times" is still owed;
            // after 1 the repeat itself was delivered, and after 10 the summary has already gone
            // out.
            if (repeat.count >= 2 && !isMilestone(repeat.count)) {
                printRepeatLine(repeatLine);
                sendRepeatLine = true;
                repeatLevel = repeat.level;
            }
            remember(letter, level, body);
        }
    }
    // The summary goes first to keep the order of events. Targets are admitted by the new line's
    // level, but write() receives the remembered one.
    if (sendRepeatLine)
        deliver(level, repeatLevel, repeatLine);
    if (deliverMessage)
        deliver(level, level, line);
}

} // namespace logdispatch
