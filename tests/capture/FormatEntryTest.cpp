#include "feeder/capture/FormatEntry.h"

#include <dvdmedia.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The first field holds the characters of YUY2, lowest byte first: 59 55 59 32.
const GUID kYuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID kUnknown = {0x12345678, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A media type over a format block held by the test.
struct Capability
{
    AM_MEDIA_TYPE type{};
    std::vector<BYTE> block;

    // Any format type other than FORMAT_VideoInfo2 gets the shorter VIDEOINFOHEADER block.
    Capability(const GUID& formatType, const GUID& subtype, LONG width, LONG height)
    {
        type.majortype = MEDIATYPE_Video;
        type.subtype = subtype;
        type.formattype = formatType;
        if (formatType == FORMAT_VideoInfo2) {
            VIDEOINFOHEADER2 info{};
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = height;
            // Copies the whole header, from its start to one past its end, because info is gone
            // after this branch.
            block.assign(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info + 1));
        } else {
            VIDEOINFOHEADER info{};
            info.bmiHeader.biWidth = width;
            info.bmiHeader.biHeight = height;
            block.assign(reinterpret_cast<BYTE*>(&info), reinterpret_cast<BYTE*>(&info + 1));
        }
        type.cbFormat = ULONG(block.size());
        // Points into this object's own vector. A copied Capability would still point at the block
        // of its source.
        type.pbFormat = block.data();
    }
};

TEST(CaptureFormatEntry, VideoCapabilitiesReadAsWidthHeightName)
{
    struct Case
    {
        const char* what;
        Capability capability;
        QString expected;
    } cases[] = {
        {"VIDEOINFOHEADER", {FORMAT_VideoInfo, kYuy2, 1920, 1080}, "1920x1080 YUY2"},
        {"VIDEOINFOHEADER2 is marked", {FORMAT_VideoInfo2, kYuy2, 1920, 1080}, "1920x1080 YUY2 Inf2"},
        {"top-down keeps its negative height", {FORMAT_VideoInfo, MEDIASUBTYPE_RGB24, 640, -480}, "640x-480 RGB24"},
        {"unknown subtype ends with the blank", {FORMAT_VideoInfo, kUnknown, 1280, 720}, "1280x720 "},
        {"marked subtype name", {FORMAT_VideoInfo, MEDIASUBTYPE_RGB1, 16, 16}, "16x16 !RGB1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatEntry(c.capability.type), c.expected) << c.what;
}

TEST(CaptureFormatEntry, UnreadableCapabilitiesGiveQuestionMarks)
{
    Capability wave(FORMAT_VideoInfo, kYuy2, 320, 240);
    wave.type.formattype = FORMAT_WaveFormatEx;

    Capability absent(FORMAT_VideoInfo, kYuy2, 320, 240);
    absent.type.pbFormat = nullptr;
    absent.type.cbFormat = 0;

    // A block too short for the header it claims is not read past its end.
    Capability shortInfo(FORMAT_VideoInfo, kYuy2, 320, 240);
    // The bitmap header starts at byte 48, and 8 more bytes hold its size and width but not the
    // height. Only the claimed length shrinks; the memory behind it stays whole.
    shortInfo.type.cbFormat = 48 + 8;
    Capability shortInfo2(FORMAT_VideoInfo2, kYuy2, 320, 240);
    // Width and height lie within 100 bytes, yet the full header takes 112, so the whole header
    // must be present.
    shortInfo2.type.cbFormat = 100;

    EXPECT_EQ(formatEntry(wave.type), "???") << "wave format";
    EXPECT_EQ(formatEntry(absent.type), "???") << "no format block";
    EXPECT_EQ(formatEntry(shortInfo.type), "???") << "short VIDEOINFOHEADER";
    EXPECT_EQ(formatEntry(shortInfo2.type), "???") << "short VIDEOINFOHEADER2";
}

} // namespace
