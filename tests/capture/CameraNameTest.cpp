/*
 * Checks the text of a camera's list entry with two tables. The first builds a name from the
 * friendly name and the moniker, the second numbers a name against those already listed. The
 * second table depends on its order, because each result joins the list that the next row is
 * matched against.
 */
#include "feeder/capture/CameraName.h"

#include <gtest/gtest.h>

namespace {

// The suffix runs from the backslash of the first brace-backslash pair to the end. So a}\b}\c
// gives Cam\b}\c: the brace is dropped, the backslash stays, and the later pair is plain text.
TEST(CaptureCameraName, SuffixFromFirstBraceBackslash)
{
    struct Case
    {
        const char* what;
        QString friendly;
        QString moniker;
        QString expected;
    } cases[] = {
        {"kernel-streaming reference string", "Grabber",
         R"(@device:pnp:\\?\usb#vid_1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\global)", R"(Grabber\global)"},
        {"software device with its instance", "Pattern camera",
         R"(@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\{5FAA34C0-652A-49B5-B3F2-A94D3E0435AB})",
         R"(Pattern camera\{5FAA34C0-652A-49B5-B3F2-A94D3E0435AB})"},
        {"only the first occurrence counts", "Cam", R"(a}\b}\c)", R"(Cam\b}\c)"},
        {"no brace-backslash, no suffix", "Cam", "@device:dmo:{1}{2}", "Cam"},
        {"backslash without brace", "Cam", R"(x\y)", "Cam"},
        {"missing display name", "Cam", QString(), "Cam"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cameraDisplayName(c.friendly, c.moniker), c.expected) << c.what;
}

TEST(CaptureCameraName, DuplicatesAreNumberedByContainingNames)
{
    // Each row appends its result to the list, as discovery does.
    struct Step
    {
        QString name;
        QString expected;
    };
    const Step steps[] = {
        {R"(Web Cam\global)", R"(Web Cam\global)"},
        {R"(Cam\global)", R"(Cam\global #2)"}, // substring of an earlier name
        {R"(Cam\global)", R"(Cam\global #3)"}, // both earlier names contain it
        {R"(Cam\global)", R"(Cam\global #4)"},
        {R"(cam\global)", R"(cam\global)"}, // other letter case is another name
        {R"(Grabber\global)", R"(Grabber\global)"},
        {R"(Grabber\global)", R"(Grabber\global #2)"},
    };
    QStringList listed;
    for (const Step& step : steps) {
        // The number is one more than the count of listed names that contain the new one.
        // Cam\global occurs in Web Cam\global and in Cam\global #2, so the third row gives #3.
        const QString name = numberedCameraName(listed, step.name);
        EXPECT_EQ(name, step.expected) << "after " << listed.join(QStringLiteral(", ")).toStdString();
        listed.append(name);
    }
}

} // namespace
