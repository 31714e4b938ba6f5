// The converted types: which a block offers, and what their frames hold.
// Frames are checked with the test's own colour arithmetic (ColourBars.h),
// never with the library that converts them.
#include "reader/BlockReader.h"
#include "reader/ClientLayouts.h"
#include "reader/FrameConverter.h"
#include "tests/camera/TestWriter.h"
#include "tests/reader/ColourBars.h"

#include <gtest/gtest.h>
#include <uuids.h>

#include <set>
#include <utility>
#include <vector>

using blockreader::FormatOfLayout;
using blockreader::FrameFormat;
using blockreader::LayoutName;
using blockreader::PictureRect;
using blockreader::PixelLayout;
using namespace colourbars;

namespace {

// Draws known colour bars in one layout, converts them and samples the result at the bar centres,
// for each pair of layouts and several scalings. HeaderOf turns a format into the header a writer
// would publish, which OfferedFormats takes to list the types a client may choose. ExpectBars does
// the sampling for bottom-up RGB and for YUV; top-down RGB is sampled in its own test. The last
// test sends bars through a real block and a BlockReader, with the format changed after the reader
// has opened it.
SharedVideoHeader HeaderOf(const FrameFormat& format)
{
    // Fields not set below stay zero.
    SharedVideoHeader header{};
    header.subtype = format.subtype;
    header.frameSize = format.frameSize;
    header.width = static_cast<uint16_t>(format.width);
    // The cast to a signed type keeps a negative height negative.
    header.height = static_cast<int16_t>(format.height);
    header.planes = 1;
    header.bitCount = format.bitCount;
    header.compression = static_cast<uint16_t>(format.compression);
    return header;
}

// Every bar where the picture lies, in its colour and its half; black
// where the bars around the picture are.
void ExpectBars(const std::vector<uint8_t>& frame, PixelLayout layout, int width, int height, const PictureRect& pic)
{
    // Allows for 8-bit rounding: a single step in u alone moves blue by about 2, and a step in v
    // moves red by about 1.6.
    constexpr int kTolerance = 10;
    for (int half = 0; half < 2; ++half) {
        // The middle of each half, at one and three quarters of the picture: for a picture of 360
        // rows starting at row 60, rows 150 and 330.
        const int y = pic.y + pic.height * (1 + 2 * half) / 4;
        for (int bar = 0; bar < kBarCount; ++bar) {
            // The centre of the bar, well away from its edges, where scaling and shared chroma
            // samples mix neighbouring colours. At a width of 640 the centres run from 40 to 600
            // in steps of 80.
            const int x = pic.x + pic.width * (2 * bar + 1) / (2 * kBarCount);
            // The lower half is expected in reverse order, so a flipped or mirrored picture fails.
            const Rgb want = kBars[half == 0 ? bar : kBarCount - 1 - bar];
            const Rgb got = PixelAt(frame.data(), layout, width, height, x, y);
            EXPECT_TRUE(Near(got, want, kTolerance))
                << "bar " << bar << " half " << half << " at (" << x << ", " << y << "): got " << got.r << "," << got.g
                << "," << got.b << " want " << want.r << "," << want.g << "," << want.b;
        }
    }
    // Without a border, these points would lie in the picture, so they are checked only when there
    // is one. With 60 rows of border in 480, they are rows 30 and 449, the middle of each border.
    if (pic.y > 0) {
        EXPECT_TRUE(Near(PixelAt(frame.data(), layout, width, height, width / 2, pic.y / 2), kBlack, kTolerance));
        EXPECT_TRUE(
            Near(PixelAt(frame.data(), layout, width, height, width / 2, height - 1 - pic.y / 2), kBlack, kTolerance));
    }
    // The same for borders at the sides: 80 columns in a width of 640 give columns 40 and 599.
    if (pic.x > 0) {
        EXPECT_TRUE(Near(PixelAt(frame.data(), layout, width, height, pic.x / 2, height / 2), kBlack, kTolerance));
        EXPECT_TRUE(
            Near(PixelAt(frame.data(), layout, width, height, width - 1 - pic.x / 2, height / 2), kBlack, kTolerance));
    }
}

// Used both as sources and as targets, so a layout added here is tested against all the others in
// both directions.
const PixelLayout kLayouts[] = {PixelLayout::Nv12, PixelLayout::Yuy2, PixelLayout::I420, PixelLayout::Rgb32,
                                PixelLayout::Rgb24};

TEST(FrameConversion, ColourBarsSurviveEveryConversionAndScaling)
{
    struct SizeCase
    {
        const char* what;
        int sourceWidth, sourceHeight, targetWidth, targetHeight;
        PictureRect picture; // where the bars must land
    };
    // The picture keeps its aspect and is centred. 1280 x 720 at a width of 640 is 360 high, and
    // the 120 rows left of 480 split into 60 above and 60 below. 640 x 480 at a height of 360 is
    // 480 wide, which leaves 80 columns on each side.
    const SizeCase sizes[] = {
        {"same size", 1280, 720, 1280, 720, {0, 0, 1280, 720}},
        {"smaller, same aspect", 1280, 720, 640, 360, {0, 0, 640, 360}},
        {"smaller, letterbox", 1280, 720, 640, 480, {0, 60, 640, 360}},
        {"smallest, letterbox", 1280, 720, 320, 240, {0, 30, 320, 180}},
        {"smaller, pillarbox", 640, 480, 640, 360, {80, 0, 480, 360}},
    };
    for (const SizeCase& size : sizes) {
        for (PixelLayout from : kLayouts) {
            const FrameFormat source = FormatOfLayout(from, size.sourceWidth, size.sourceHeight);
            const std::vector<uint8_t> frame = MakeFrame(from, size.sourceWidth, size.sourceHeight, source.frameSize);
            for (PixelLayout to : kLayouts) {
                const FrameFormat target = FormatOfLayout(to, size.targetWidth, size.targetHeight);
                // Equal only in the "same size" case, where there is nothing to convert; at other
                // sizes the same layout still has to be scaled.
                if (source == target)
                    continue;
                SCOPED_TRACE(std::string(size.what) + ": " + LayoutName(from) + " to " + LayoutName(to));
                blockreader::FrameConverter converter;
                ASSERT_TRUE(converter.Prepare(source, target));
                // The fill is neither black nor a bar colour, so borders the converter failed to
                // paint would show.
                std::vector<uint8_t> out(target.frameSize, 0xEE);
                // Convert takes no sizes: both buffers must match the formats given to Prepare.
                converter.Convert(frame.data(), out.data());
                ExpectBars(out, to, size.targetWidth, size.targetHeight, size.picture);
            }
        }
    }
}

// A client may state an RGB type with a negative height: rows top-down.
TEST(FrameConversion, TopDownRgbClientsGetUprightRows)
{
    for (PixelLayout to : {PixelLayout::Rgb32, PixelLayout::Rgb24}) {
        SCOPED_TRACE(LayoutName(to));
        // YUY2 rows run top-down already, so the target needs them in the same order, unlike
        // bottom-up RGB.
        const FrameFormat source = FormatOfLayout(PixelLayout::Yuy2, 640, 480);
        FrameFormat target = FormatOfLayout(to, 320, 240);
        // Set after the format is built, so frameSize is still that of 240 rows.
        target.height = -240;
        const std::vector<uint8_t> frame = MakeFrame(PixelLayout::Yuy2, 640, 480, source.frameSize);
        blockreader::FrameConverter converter;
        ASSERT_TRUE(converter.Prepare(source, target));
        std::vector<uint8_t> out(target.frameSize, 0xEE);
        converter.Convert(frame.data(), out.data());
        for (int bar = 0; bar < kBarCount; ++bar) {
            const int x = 320 * (2 * bar + 1) / (2 * kBarCount);
            // Row 60 counts from the start of the buffer. In a bottom-up result it would lie in
            // the lower half and show the bars reversed.
            EXPECT_TRUE(Near(PixelAt(out.data(), to, 320, 240, x, 60, true), kBars[bar], 10)) << "bar " << bar;
            EXPECT_TRUE(Near(PixelAt(out.data(), to, 320, 240, x, 180, true), kBars[kBarCount - 1 - bar], 10))
                << "bar " << bar << ", lower half";
        }
    }
}

TEST(FrameConversion, OfferedTypesForEachBlock)
{
    struct Case
    {
        const char* what;
        FrameFormat block;
        // Each of these sizes comes in all five layouts.
        std::vector<std::pair<int, int>> sizes; // the sizes offered after the block's own, in order
        // The five layouts less the block's own, or none if the reader cannot convert the block.
        size_t formatsAtBlockSize;              // converted formats at the block's own size
    };
    // Starts from a valid RGB24 format and replaces what differs: two bytes per pixel instead of
    // three.
    FrameFormat rgb565 = FormatOfLayout(PixelLayout::Rgb24, 640, 480);
    rgb565.subtype = MEDIASUBTYPE_RGB565;
    rgb565.bitCount = 16;
    rgb565.frameSize = 640 * 480 * 2;
    // A size is offered only if neither side exceeds the block's, and the block's own size is not
    // listed again. 640 x 480 therefore drops 1280 x 720 and 960 x 540 but keeps 640 x 360.
    const Case cases[] = {
        {"1080p YUY2: every size",
         FormatOfLayout(PixelLayout::Yuy2, 1920, 1080),
         {{1280, 720}, {960, 540}, {640, 480}, {640, 360}, {320, 240}},
         4},
        {"720p NV12: the smaller sizes",
         FormatOfLayout(PixelLayout::Nv12, 1280, 720),
         {{960, 540}, {640, 480}, {640, 360}, {320, 240}},
         4},
        {"640 x 480 RGB24: only sizes that fit on both sides",
         FormatOfLayout(PixelLayout::Rgb24, 640, 480),
         {{640, 360}, {320, 240}},
         4},
        {"a format the reader does not convert: its own type only", rgb565, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<FrameFormat> offered = blockreader::OfferedFormats(HeaderOf(c.block));
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered[0], c.block) << "the block's own type first, unchanged";
        // For 1080p YUY2 this is 1 + 4 + 5 * 5 = 30 types; for RGB565 it is just 1. Checking the
        // count first keeps the indexes below in range.
        ASSERT_EQ(offered.size(), 1 + c.formatsAtBlockSize + 5 * c.sizes.size());
        // The order of these is left open; they only have to keep the block's size and not repeat
        // its own type.
        for (size_t i = 1; i <= c.formatsAtBlockSize; ++i) {
            EXPECT_EQ(offered[i].width, c.block.width);
            EXPECT_EQ(offered[i].height, c.block.height);
            EXPECT_NE(offered[i], c.block);
        }
        for (size_t s = 0; s < c.sizes.size(); ++s) {
            for (size_t k = 0; k < 5; ++k) {
                // Sizes follow one another in groups of five: for 1080p, s = 1 and k = 2 give
                // index 12, the third layout at 960 x 540.
                const FrameFormat& f = offered[1 + c.formatsAtBlockSize + s * 5 + k];
                EXPECT_EQ(f, FormatOfLayout(blockreader::kOfferedLayouts[k], c.sizes[s].first, c.sizes[s].second));
            }
        }
    }
    EXPECT_TRUE(blockreader::OfferedFormats(SharedVideoHeader{}).empty()) << "no format published: the caller's list";
}

// A converted client through the reader over a real block: the writer's
// whole frame, converted; still so after the writer changes to another
// format the reader converts; the fallback picture once it cannot.
TEST(FrameConversion, ConvertedClientFollowsTheWritersFormat)
{
    struct Case
    {
        const char* what;
        PixelLayout later; // the writer's format after the client connected (Unknown: RGB565)
        bool frame;
    };
    const Case cases[] = {
        {"the block's format as connected", PixelLayout::Yuy2, true},
        {"changed to another format it converts", PixelLayout::Nv12, true},
        {"changed to a format it cannot convert", PixelLayout::Unknown, false},
    };
    constexpr int kWidth = 640, kHeight = 480;
    // Half the writer's size on both sides, so the bars fill the sample without borders.
    const FrameFormat client = FormatOfLayout(PixelLayout::Nv12, 320, 240);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = tamseltest::UniqueBlockName(L"convert");
        const FrameFormat first = FormatOfLayout(PixelLayout::Yuy2, kWidth, kHeight);
        // Sized for YUY2, 614400 bytes of frame. The later formats need no more: NV12 takes 460800
        // and the RGB565 case the same 614400.
        tamseltest::TestWriter writer(name, 4096 + first.frameSize);
        ASSERT_TRUE(writer.Ok());
        writer.Publish(first.subtype, first.frameSize, kWidth, kHeight, first.bitCount);
        writer.StartRecord(40000);

        blockreader::BlockReader reader;
        ASSERT_TRUE(reader.SetFormat(client, blockreader::BlockReader::Delivery::Converted));
        ASSERT_TRUE(reader.Open(name));
        reader.StartStream();

        FrameFormat later = FormatOfLayout(c.later, kWidth, kHeight);
        // RGB565 also takes two bytes per pixel, so size and frame length stay those of YUY2 and
        // the subtype is what gives the change away.
        if (c.later == PixelLayout::Unknown) {
            later = FormatOfLayout(PixelLayout::Yuy2, kWidth, kHeight);
            later.subtype = MEDIASUBTYPE_RGB565;
        }
        // Published after Open and StartStream, so the reader passes only if it goes by the header
        // as it is when the sample is filled.
        writer.Publish(later.subtype, later.frameSize, kWidth, kHeight, later.bitCount);
        // For Unknown, MakeFrame draws nothing and returns zeros, which is enough as no bars are
        // expected then.
        const std::vector<uint8_t> bars = MakeFrame(c.later, kWidth, kHeight, later.frameSize);
        // Written by hand to put bars in the block. The copy must lie between the two calls, and
        // EndFrameWrite needs the value BeginFrameWrite returned.
        const uint32_t odd = sharedvideo::BeginFrameWrite(&writer.Record());
        std::copy(bars.begin(), bars.end(), writer.Frame());
        sharedvideo::EndFrameWrite(&writer.Record(), odd, 40000);

        std::vector<uint8_t> sample(client.frameSize, 0xEE);
        const auto fill = reader.FillSample(sample.data(), sample.size(), 0, 40000);
        EXPECT_EQ(fill.frame, c.frame);
        // The fallback picture fills the client's format too: 320 * 240 * 3 / 2 = 115200 bytes in
        // each case.
        EXPECT_EQ(fill.bytes, client.frameSize);
        if (c.frame)
            ExpectBars(sample, PixelLayout::Nv12, 320, 240, {0, 0, 320, 240});
        reader.Close();
    }
}

} // namespace
