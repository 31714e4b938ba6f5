// Folding of repeated messages into "Repeated N times" lines.

#include "tests/log/CaptureTarget.h"
#include "feeder/log/LogMessage.h"
#include "tests/log/LogTestState.h"

#include <gmock/gmock.h>

#include <string>

#include <windows.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

class LogFoldingTest : public LogStateTest
{
protected:
    void SetUp() override
    {
        // The base class sends a level 0 message during its reset, so it runs before the target is
        // registered, or that line would be captured too. It also leaves logOptions at
        // FlattenLines, which is why folding is switched on last.
        LogStateTest::SetUp();
        registerTarget(&target);
        logOptions = FoldRepeats | FlattenLines;
    }
    CaptureTarget target{Debug};
};

// Ends a run of equal messages with a different one, which brings out a final count that has not
// been reported yet. Repeat lines count the sends after the first, so sendRun(25) ends at 24.
void sendRun(int times)
{
    for (int i = 0; i < times; ++i)
        LogMessage(Error, "camera %d lost", 3).send();
    LogMessage(Info, "something else").send();
}

TEST_F(LogFoldingTest, TwentyFiveRepeatsFoldAtMilestonesAndReportTheFinalCount)
{
    sendRun(25);
    EXPECT_THAT(target.bodies(), ElementsAreArray({
                                     "camera 3 lost\n",
                                     "camera 3 lost\n",
                                     "Repeated 10 times: camera 3 lost\n",
                                     "Repeated 11 times: camera 3 lost\n",
                                     "Repeated 20 times: camera 3 lost\n",
                                     "Repeated 24 times: camera 3 lost\n",
                                     "something else\n",
                                 }));
    const auto lines = target.taken();
    // Repeat lines carry the level letter in lower case. The last one comes out when the Info
    // message is sent, yet it keeps the level of the run, Error.
    for (std::size_t i : {2u, 3u, 4u, 5u}) {
        EXPECT_EQ(lines[i].text[0], 'e') << lines[i].text;
        EXPECT_EQ(lines[i].level, Error);
    }
    EXPECT_EQ(lines[0].text[0], 'E');
}

TEST_F(LogFoldingTest, ACountReportedAsMilestoneIsNotReportedAgain)
{
    // 21 sends are 20 repeats, so the run ends exactly on a milestone and the closing message adds
    // no second line for 20.
    sendRun(21);
    EXPECT_THAT(target.bodies(), ElementsAre("camera 3 lost\n", "camera 3 lost\n", "Repeated 10 times: camera 3 lost\n",
                                             "Repeated 11 times: camera 3 lost\n", "Repeated 20 times: camera 3 lost\n",
                                             "something else\n"));
}

TEST_F(LogFoldingTest, MilestonesFollowTheDecades)
{
    // 2201 sends make 2200 repeats. The last count is brought out by "tock".
    for (int i = 0; i < 2201; ++i)
        LogMessage(Warning, "tick").send();
    LogMessage(Warning, "tock").send();
    std::vector<std::string> counts;
    // "Repeated " is 9 characters long, so the number runs from index 9 to the next space: in
    // "Repeated 110 times" that space is at 12, giving 3 digits.
    for (const std::string& body : target.bodies())
        if (body.rfind("Repeated ", 0) == 0)
            counts.push_back(body.substr(9, body.find(' ', 9) - 9));
    EXPECT_THAT(counts, ElementsAreArray({"10",  "11",  "20",  "30",  "40",   "50",   "60",   "70",
                                          "80",  "90",  "100", "110", "200",  "300",  "400",  "500",
                                          "600", "700", "800", "900", "1000", "1100", "2000", "2200"}));
}

TEST_F(LogFoldingTest, SameBodyAtAnotherLevelIsNoRepeat)
{
    for (int i = 0; i < 3; ++i) {
        LogMessage(Error, "same").send();
        LogMessage(Warning, "same").send();
    }
    EXPECT_EQ(target.taken().size(), 6u);
}

TEST_F(LogFoldingTest, TheTimeStampPlaysNoPart)
{
    LogMessage(Info, "stamped").send();
    // The pause gives the second message a later stamp. If stamps were compared, the third send
    // would be the first repeat and appear as a third line; as it is, it is the second repeat and
    // stays silent.
    Sleep(20);
    LogMessage(Info, "stamped").send();
    LogMessage(Info, "stamped").send();
    EXPECT_EQ(target.taken().size(), 2u);
}

TEST_F(LogFoldingTest, LongFinishedTextsAreComparedInFullAndCutSafelyInRepeatLines)
{
    // The two texts differ in their 3001st character alone, so a comparison that stopped earlier
    // would count the second text as more repeats of the first.
    const std::string first = std::string(3000, 'a') + "1";
    const std::string second = std::string(3000, 'a') + "2";
    for (int i = 0; i < 12; ++i)
        LogMessage(first.c_str(), Info).send();
    LogMessage(second.c_str(), Info).send();
    LogMessage(second.c_str(), Info).send();

    const auto lines = target.taken();
    ASSERT_EQ(lines.size(), 6u); // 2 originals, 10, 11, then second twice
    for (std::size_t i : {2u, 3u}) {
        EXPECT_LE(lines[i].text.size(), 1027u);
        EXPECT_EQ(lines[i].text.back(), '\n');
        EXPECT_EQ(lines[i].text.find('\n'), lines[i].text.size() - 1);
    }
    EXPECT_EQ(lines[4].text.substr(27), second + "\n");
}

} // namespace
