// Building and sending messages: line format, level filter, flattening,
// LogSendNow and the target table.

#include "tests/log/CaptureTarget.h"
#include "feeder/log/DebugMessageTarget.h"
#include "feeder/log/LogMessage.h"
#include "tests/log/LogTestState.h"

#include <gmock/gmock.h>

#include <windows.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

using ::testing::ElementsAre;

namespace {

// One character for the level, a space, the date, the time to the millisecond and two spaces: 1 +
// 1 + 10 + 1 + 12 + 2 = 27 characters. The first character is left open because the test checks
// the letter separately.
const std::regex prefixPattern(R"(^. \d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}  )");

class LogMessageTest : public LogStateTest
{};

TEST_F(LogMessageTest, EveryLevelHasItsLetterAndA27CharacterPrefix)
{
    // A level of 255 admits every level in the loop, so each message is built and has a text to
    // check.
    CaptureTarget target(255);
    ASSERT_TRUE(registerTarget(&target));
    // Indexed by level: 0 gives F, 3 gives W, 6 gives D.
    const char letters[] = "FSEWITDP-";
    for (int level = Fatal; level <= Unclassified; ++level) {
        SCOPED_TRACE(level);
        // The argument order picks the constructor: level first takes a format with its values,
        // text first takes a finished text. Both have to produce the same prefix and closing line
        // feed.
        LogMessage fromFormat(level, "body %d", level);
        LogMessage fromText("finished", level);
        for (const LogMessage* message : {&fromFormat, &fromText}) {
            // A message that was not built has a null text, which must not reach std::string, so
            // the test stops here instead of going on.
            ASSERT_NE(message->text, nullptr);
            const std::string line = message->text;
            EXPECT_EQ(line[0], letters[level]);
            EXPECT_TRUE(std::regex_search(line, prefixPattern)) << line;
            EXPECT_EQ(message->prefixLength, 27u);
            EXPECT_EQ(message->level, level);
        }
        EXPECT_EQ(std::string(fromFormat.text).substr(27), "body " + std::to_string(level) + "\n");
        EXPECT_EQ(std::string(fromText.text).substr(27), "finished\n");
    }
}

TEST_F(LogMessageTest, LevelIsTheLowByteOfTheArgument)
{
    CaptureTarget target(Debug);
    registerTarget(&target);
    // 0x303 is reduced to 3. The bits above the low byte are free for flags such as LogSendNow,
    // which is added to the level.
    LogMessage message(0x300 | Warning, "x");
    EXPECT_EQ(message.level, Warning);
}

// One row of the filter table. A message passes two checks: whether its text is built at all, seen
// as a non-null text, and then whether each target admits its level when it is sent.
struct FilterCase
{
    const char* name;
    std::uint32_t options;
    int messageLevel;
    bool built;
    int receivedByLevel4Target; // registered at 4
    int receivedByRaisedTarget; // registered at 4, raised to 6 afterwards
};

TEST_F(LogMessageTest, LevelFilterAtBuildAndAtSend)
{
    const FilterCase cases[] = {
        {"level within maxLevel", 0, Info, true, 1, 1},
        {"level above maxLevel is not built", 0, Trace, false, 0, 0},
        {"ForceDebug builds Debug for raised targets only", ForceDebug, Debug, true, 0, 1},
        {"ForceDebug does not open Trace", ForceDebug, Trace, false, 0, 0},
        {"BuildAll builds, send still filters", BuildAll, Paranoid, true, 0, 0},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset sends a message of its own, so it comes before the targets of this round are
        // registered. Those of the previous round left the table when their scope ended.
        resetLogState(c.options);
        CaptureTarget atFour(Info);
        CaptureTarget raised(Info);
        registerTarget(&atFour);
        registerTarget(&raised);
        // Setting the field directly does not raise maxLevel, which stays at 4. That is why a
        // Trace message (5) is not built although this target would take it, and why Debug (6)
        // needs ForceDebug to get here.
        raised.level = Debug;
        LogMessage message(c.messageLevel, "filtered");
        EXPECT_EQ(message.text != nullptr, c.built);
        message.send();
        EXPECT_EQ(static_cast<int>(atFour.taken().size()), c.receivedByLevel4Target);
        EXPECT_EQ(static_cast<int>(raised.taken().size()), c.receivedByRaisedTarget);
    }
}

TEST_F(LogMessageTest, ATargetReceivesOnlyLevelsUpToItsOwn)
{
    CaptureTarget wide(Paranoid);
    CaptureTarget info(Info);
    registerTarget(&wide);
    registerTarget(&info);
    for (int level = Fatal; level <= Paranoid; ++level)
        LogMessage(level, "level %d", level).send();
    std::vector<int> levels;
    for (const CapturedLine& line : info.taken())
        levels.push_back(line.level);
    EXPECT_THAT(levels, ElementsAre(0, 1, 2, 3, 4));
    EXPECT_EQ(wide.taken().size(), 8u);
}

TEST_F(LogMessageTest, LineBreaksInTheBodyBecomeSpacesWhenFlattening)
{
    CaptureTarget target(Debug);
    registerTarget(&target);
    // Each CR and each LF becomes one space, so the pair after "one" turns into two. The line feed
    // that closes the message is added after the body and stays.
    const char* raw = "one\r\ntwo\nthree\r";
    for (bool flatten : {true, false}) {
        SCOPED_TRACE(flatten);
        logOptions = flatten ? std::uint32_t{FlattenLines} : 0u;
        const std::string expected = flatten ? "one  two three \n" : std::string(raw) + "\n";
        // The temporary message lives until the end of the statement, so its text is copied into a
        // string before it goes.
        EXPECT_EQ(std::string(LogMessage(Error, "%s", raw).text).substr(27), expected);
        EXPECT_EQ(std::string(LogMessage(raw, Error).text).substr(27), expected);
    }
}

TEST_F(LogMessageTest, LongFormattedBodyIsCutButFinishedTextIsNot)
{
    CaptureTarget target(Debug);
    registerTarget(&target);
    const std::string body(2000, 'x');
    const std::string formatted = LogMessage(Info, "%s", body.c_str()).text;
    // The limit covers the whole line: 27 characters of prefix, 992 of the 2000 body characters
    // and the line feed make 1020. The cut does not cost the line its line feed.
    EXPECT_EQ(formatted.size(), 1020u);
    EXPECT_EQ(formatted.find('\n'), 1019u);
    EXPECT_EQ(std::string(LogMessage(body.c_str(), Info).text).size(), 27u + 2000u + 1u);
}

TEST_F(LogMessageTest, NullFinishedTextIsAnEmptyMessage)
{
    CaptureTarget target(Debug);
    registerTarget(&target);
    // With no text there is nothing to build, so neither the immediate send asked for by
    // LogSendNow nor the later send() delivers a line.
    LogMessage message(static_cast<const char*>(nullptr), Error + LogSendNow);
    EXPECT_EQ(message.text, nullptr);
    message.send();
    EXPECT_TRUE(target.taken().empty());
}

TEST_F(LogMessageTest, SendNowFromFormatIsSentOnceFromFinishedTextAgainOnSend)
{
    CaptureTarget target(Debug);
    registerTarget(&target);
    LogMessage fromFormat(Warning + LogSendNow, "now %d", 1);
    // A formatted message is delivered inside the constructor and keeps no text, so the send()
    // below adds nothing.
    EXPECT_EQ(fromFormat.text, nullptr);
    EXPECT_EQ(fromFormat.level, Warning);
    fromFormat.send();
    EXPECT_EQ(target.taken().size(), 1u);

    LogMessage fromText("now 2", Warning + LogSendNow);
    // A finished text is delivered at once too but stays in the message, so send() delivers it a
    // second time. FoldRepeats is off here.
    ASSERT_NE(fromText.text, nullptr);
    EXPECT_EQ(target.taken().size(), 2u);
    fromText.send();
    EXPECT_THAT(target.bodies(), ElementsAre("now 1\n", "now 2\n", "now 2\n"));
    EXPECT_EQ(target.taken()[0].level, Warning);
}

TEST_F(LogMessageTest, CopiesOwnTheirText)
{
    CaptureTarget target(Debug);
    registerTarget(&target);
    auto original = std::make_unique<LogMessage>(Error, "copied %s", "text");
    LogMessage copy(*original);
    // Starts with a text of its own, so the assignment has to replace both an existing text and
    // the level.
    LogMessage assigned(Info, "other");
    assigned = *original;
    // The original is destroyed before the copies are read; a copy that shared its text would now
    // point to freed memory.
    original.reset();
    EXPECT_EQ(std::string(copy.text).substr(27), "copied text\n");
    EXPECT_EQ(std::string(assigned.text).substr(27), "copied text\n");
    EXPECT_EQ(assigned.level, Error);
}

TEST_F(LogMessageTest, RegisterTargetRefusesNullKeepsOneEntryAndHoldsTen)
{
    EXPECT_FALSE(registerTarget(nullptr));
    std::vector<std::unique_ptr<CaptureTarget>> targets;
    for (int i = 0; i < 10; ++i) {
        // The levels run 0 to 6 and then 0 to 2, so the highest is 6 and the last target
        // registered is not the one that sets maxLevel.
        targets.push_back(std::make_unique<CaptureTarget>(i % 7));
        EXPECT_TRUE(registerTarget(targets.back().get()));
    }
    EXPECT_EQ(maxLevel, 6);
    // The table is full by now, so success means the existing entry was found. The single "once"
    // line further down shows that no second entry was made.
    EXPECT_TRUE(registerTarget(targets[0].get()));
    // Its level, 7, is above all others, so a refused target that still counted would show in
    // maxLevel.
    CaptureTarget eleventh(Paranoid);
    EXPECT_FALSE(registerTarget(&eleventh));
    EXPECT_EQ(maxLevel, 6);

    LogMessage(Fatal, "once").send();
    EXPECT_EQ(targets[0]->taken().size(), 1u);
    EXPECT_TRUE(eleventh.taken().empty());
}

TEST_F(LogMessageTest, ADestroyedTargetNoLongerReceives)
{
    CaptureTarget staying(Info);
    registerTarget(&staying);
    {
        CaptureTarget leaving(Debug);
        registerTarget(&leaving);
        EXPECT_EQ(maxLevel, Debug);
    }
    // The highest level is worked out again from the targets that remain, so it falls from 6 back
    // to 4.
    EXPECT_EQ(maxLevel, Info);
    LogMessage(Error, "after the end").send();
    EXPECT_EQ(staying.taken().size(), 1u);
}

// What reaches the debugger output: OutputDebugStringA raises
// DBG_PRINTEXCEPTION_C with the text, which a vectored handler sees first.
std::vector<std::string>* debuggerOutput = nullptr;

// Collects the text passed to OutputDebugStringA: the first parameter is the length including the
// terminator, the second the address. Other output of the process is skipped by looking for the
// test's own words, and the search goes on so that the exception is handled as usual.
LONG CALLBACK recordDebuggerOutput(EXCEPTION_POINTERS* exception)
{
    const EXCEPTION_RECORD* record = exception->ExceptionRecord;
    if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2 && debuggerOutput) {
        const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
        std::string line(text, length);
        while (!line.empty() && line.back() == '\0')
            line.pop_back();
        if (line.find("debug target") != std::string::npos)
            debuggerOutput->push_back(line);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(LogMessageTest, DebugTargetPassesOnlyItsOwnLevel)
{
    std::vector<std::string> output;
    // The handler is a plain function without a context argument, so it finds the list through
    // this global pointer.
    debuggerOutput = &output;
    PVOID handler = AddVectoredExceptionHandler(1, recordDebuggerOutput);
    ASSERT_NE(handler, nullptr);
    {
        DebugMessageTarget target(Debug);
        registerTarget(&target);
        // Levels 0 to 8 are sent, but just the one with level 6 may come through: unlike
        // CaptureTarget, this target also drops the levels below its own.
        for (int level = Fatal; level <= Unclassified; ++level)
            LogMessage(level, "debug target %d", level).send();
    }
    // The handler goes first, so it cannot run once the pointer is cleared and the list is gone.
    RemoveVectoredExceptionHandler(handler);
    debuggerOutput = nullptr;
    ASSERT_EQ(output.size(), 1u) << (output.empty() ? std::string("nothing") : output[0]);
    EXPECT_TRUE(std::regex_search(output[0], std::regex(R"(^D .*  debug target 6\n$)"))) << output[0];
}

} // namespace
