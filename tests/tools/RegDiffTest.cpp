// The install tests' registry comparison: how an export is read, which of
// Wine's own rewrites are left out, and what is reported.
#include "tools/regdiff/RegExport.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::wstring>;

// A value line repeats its key before a tab, so it still says where it belongs once sorting has
// separated it from its neighbours.
TEST(RegDiff, ExportBecomesSortedKeyAndValueLines)
{
    // The keys stand in the order B, A and the values in the order Name, Blob, so output left in
    // file order fails. The hex value runs over three lines, each continued by a trailing
    // backslash, and must come out as one with the indentation gone.
    const std::wstring text = L"Windows Registry Editor Version 5.00\r\n"
                              L"\r\n"
                              L"[HKEY_CURRENT_USER\\Software\\B]\r\n"
                              L"\"Name\"=\"C:\\\\dir\\\\\"\r\n"
                              L"\"Blob\"=hex:01,02,\\\r\n"
                              L"  03,04,\\\r\n"
                              L"  05\r\n"
                              L"\r\n"
                              L"[HKEY_CURRENT_USER\\Software\\A]\r\n"
                              L"@=\"first\"\r\n";
    // A key line is a prefix of its own value lines, so sorting puts it directly before them.
    const Lines expected = {
        L"[HKEY_CURRENT_USER\\Software\\A]",
        L"[HKEY_CURRENT_USER\\Software\\A]\t@=\"first\"",
        L"[HKEY_CURRENT_USER\\Software\\B]",
        L"[HKEY_CURRENT_USER\\Software\\B]\t\"Blob\"=hex:01,02,03,04,05",
        // A string that ends in a backslash is whole, not continued.
        L"[HKEY_CURRENT_USER\\Software\\B]\t\"Name\"=\"C:\\\\dir\\\\\"",
    };
    EXPECT_EQ(regdiff::FlattenExport(text), expected);
}

TEST(RegDiff, WineNoiseAndNearMisses)
{
    // The closing bracket is left off so that a case can append a subkey, the bracket and a value.
    const std::wstring control = L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control";
    const std::wstring profile = L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\System";
    struct Case
    {
        std::wstring line;
        bool noise;
    };
    // The false cases sit close to true ones and show where a match must stop. VideoCapture begins
    // like Video, so a key name has to end at a bracket or a backslash. DEVICEMAP\VIDEO is noise
    // itself but its subkey More is not, while subkeys of Control\Video are. Under the display
    // adapter class the default value is noise and the value named Class is not.
    const Case cases[] = {
        {control + L"\\Video\\{0A1B}\\0000]\t\"Attach.ToDesktop\"=dword:00000001", true},
        {control + L"\\Video]", true},
        {control + L"\\VideoCapture]", false},
        {L"[HKEY_CURRENT_USER\\Software\\Wine\\Temporary System Parameters\\Desktop]", true},
        {L"[HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO]\t\"MaxObjectNumber\"=dword:00000000", true},
        {L"[HKEY_LOCAL_MACHINE\\Hardware\\DEVICEMAP\\VIDEO\\More]", false},
        {profile + L"]", true},
        {profile + L"\\CurrentControlSet\\Control]", true},
        {profile + L"\\CurrentControlSet\\Control\\Video\\{0A1B}\\0000]", true},
        {profile + L"\\CurrentControlSet\\Services]", false},
        {control + L"\\DeviceClasses\\{1ca05180-a699-450a-9a0c-de4fbe3ddd89}]", false}, // exact case only
        {control + L"\\DeviceClasses\\{1CA05180-A699-450A-9A0C-DE4FBE3DDD89}\\##?#DISPLAY]", true},
        {control + L"\\DeviceClasses\\{65E8773D-8F56-11D0-A3B9-00A0C9223196}]", false}, // capture devices
        {control + L"\\ServiceCurrent]\t@=dword:00000003", true},
        {control + L"\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}]\t@=\"Display adapters\"", true},
        {control + L"\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}]\t\"Class\"=\"Display\"", false},
        {control + L"\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318}]\t@=\"Monitors\"", true},
        {L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\PCI\\0]\t\"DriverDateData\"=hex:00", true},
        {L"[HKEY_CLASSES_ROOT\\CLSID\\{BB64EDE2-4E64-44CB-8841-F777A2D62E4E}]", false},
    };
    // Narrowing character by character is enough for the message because the lines are plain
    // ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(regdiff::IsWineNoise(c.line), c.noise) << std::string(c.line.begin(), c.line.end());
}

// A changed value has no category of its own: its old line is reported as removed and its new line
// as added. The key line of Kept is the same on both sides and so appears in neither list.
TEST(RegDiff, ReportsWhatAnInstallLeftOrTookButNotWinesRewrites)
{
    // These exports use the REGEDIT4 header and bare newlines, where the first test has the longer
    // header and CRLF.
    const std::wstring before = L"REGEDIT4\n"
                                L"[HKEY_LOCAL_MACHINE\\Software\\Kept]\n\"A\"=\"1\"\n"
                                L"[HKEY_LOCAL_MACHINE\\Software\\Gone]\n"
                                L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\{11}]\n";
    // Video\{11} has become Video\{22}, a real difference that must be missing from both lists
    // because those keys are noise.
    const std::wstring after = L"REGEDIT4\n"
                               L"[HKEY_LOCAL_MACHINE\\Software\\Kept]\n\"A\"=\"2\"\n"
                               L"[HKEY_LOCAL_MACHINE\\Software\\Velt]\n"
                               L"[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\{22}]\n";
    const regdiff::Differences differences =
        regdiff::Compare(regdiff::FlattenExport(before), regdiff::FlattenExport(after));
    EXPECT_EQ(differences.added,
              (Lines{L"[HKEY_LOCAL_MACHINE\\Software\\Kept]\t\"A\"=\"2\"", L"[HKEY_LOCAL_MACHINE\\Software\\Velt]"}));
    EXPECT_EQ(differences.removed,
              (Lines{L"[HKEY_LOCAL_MACHINE\\Software\\Gone]", L"[HKEY_LOCAL_MACHINE\\Software\\Kept]\t\"A\"=\"1\""}));

    const regdiff::Differences none = regdiff::Compare(regdiff::FlattenExport(before), regdiff::FlattenExport(before));
    EXPECT_TRUE(none.added.empty() && none.removed.empty());
}

} // namespace
