// Our conversions against another implementation: Debian's ffmpeg (swscale)
// converts the same source frames, and every frame of ours must stay close
// to its frame in PSNR. The ColourBars tests check a few known colours;
// this one checks whole pictures with gradients, edges and noise, where a
// wrong chroma position, a wrong matrix or range, an off-by-one row in the
// scaler or a misplaced letterbox shows at once.
//
//   ffmpeg_reference write DIR     sources and our frames into DIR, and on
//                                  standard output one line per case: its
//                                  name, a tab, the ffmpeg arguments that make
//                                  the reference frame (file names relative
//                                  to DIR)
//   ffmpeg_reference compare DIR   PSNR of each case against its reference
//                                  frame; exit 0 when every case passes
//
// tests/reader/ffmpeg_reference.sh runs the three steps.
//
// Colour: both sides use BT.601 with studio range (16-235 luma, 16-240
// chroma) for YUV and full range for RGB, what DirectShow assumes for these
// subtypes; ffmpeg is told so explicitly, since a raw input carries no
// colour description. Chroma planes of 4:2:0 frames are compared as they
// are, so a conversion that placed chroma differently from swscale would
// show in the figure.
#include "reader/ClientLayouts.h"
#include "reader/FrameConverter.h"
#include "tests/reader/ColourBars.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using blockreader::FormatOfLayout;
using blockreader::FrameFormat;
using blockreader::PictureRect;
using blockreader::PixelLayout;
using colourbars::Rgb;

namespace {

constexpr int kSourceWidth = 1920;
constexpr int kSourceHeight = 1080;

struct Case
{
    const char* name;
    PixelLayout from;
    PixelLayout to;
    int width, height;
    double minimumPsnr; // dB
};

// Same-size colour conversions must agree closely (rounding only); scaled
// ones differ by filter (swscale's area filter against our box halvings and
// bilinear step), mostly on edges and noise.
constexpr double kSameSize = 40.0;
constexpr double kScaled = 30.0;

const Case kCases[] = {
    {"yuy2-nv12-1080", PixelLayout::Yuy2, PixelLayout::Nv12, 1920, 1080, kSameSize},
    {"yuy2-i420-1080", PixelLayout::Yuy2, PixelLayout::I420, 1920, 1080, kSameSize},
    {"yuy2-rgb24-1080", PixelLayout::Yuy2, PixelLayout::Rgb24, 1920, 1080, kSameSize},
    {"yuy2-rgb32-1080", PixelLayout::Yuy2, PixelLayout::Rgb32, 1920, 1080, kSameSize},
    {"rgb24-nv12-1080", PixelLayout::Rgb24, PixelLayout::Nv12, 1920, 1080, kSameSize},
    {"nv12-yuy2-1080", PixelLayout::Nv12, PixelLayout::Yuy2, 1920, 1080, kSameSize},
    {"yuy2-nv12-720", PixelLayout::Yuy2, PixelLayout::Nv12, 1280, 720, kScaled},
    {"yuy2-nv12-640x480-letterbox", PixelLayout::Yuy2, PixelLayout::Nv12, 640, 480, kScaled},
    {"yuy2-rgb24-640x360", PixelLayout::Yuy2, PixelLayout::Rgb24, 640, 360, kScaled},
    {"yuy2-rgb32-1280x720", PixelLayout::Yuy2, PixelLayout::Rgb32, 1280, 720, kScaled},
    {"nv12-i420-320x240-letterbox", PixelLayout::Nv12, PixelLayout::I420, 320, 240, kScaled},
    {"rgb24-nv12-640x480-letterbox", PixelLayout::Rgb24, PixelLayout::Nv12, 640, 480, kScaled},
    {"rgb24-yuy2-960x540", PixelLayout::Rgb24, PixelLayout::Yuy2, 960, 540, kScaled},
};

// ffmpeg's name of a layout; RGB frames are handed to ffmpeg top-down.
const char* FfmpegPixelFormat(PixelLayout layout)
{
    switch (layout) {
    case PixelLayout::Nv12:
        return "nv12";
    case PixelLayout::Yuy2:
        return "yuyv422";
    case PixelLayout::I420:
        return "yuv420p";
    case PixelLayout::Rgb32:
        return "bgra";
    case PixelLayout::Rgb24:
        return "bgr24";
    case PixelLayout::Unknown:
        break;
    }
    return "?";
}

bool IsRgb(PixelLayout layout)
{
    return layout == PixelLayout::Rgb32 || layout == PixelLayout::Rgb24;
}

// The source picture: colour bars across the top third, colour gradients
// across the middle third (red rising to the right, green downwards, blue
// along the diagonal), a grey ramp below, and noise of +-6 over all of it.
// Fixed seed: every run compares the same frames.
std::vector<Rgb> SourcePicture()
{
    std::vector<Rgb> picture(static_cast<size_t>(kSourceWidth) * kSourceHeight);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 24) % 13) - 6;
    };
    for (int y = 0; y < kSourceHeight; ++y) {
        for (int x = 0; x < kSourceWidth; ++x) {
            Rgb c;
            if (y < kSourceHeight / 3) {
                c = colourbars::kBars[x * colourbars::kBarCount / kSourceWidth];
            } else if (y < 2 * kSourceHeight / 3) {
                const int row = y - kSourceHeight / 3;
                c = {x * 255 / (kSourceWidth - 1), row * 255 / (kSourceHeight / 3 - 1),
                     (x + row) * 255 / (kSourceWidth + kSourceHeight / 3 - 2)};
            } else {
                const int grey = x * 255 / (kSourceWidth - 1);
                c = {grey, grey, grey};
            }
            const int n = noise();
            picture[static_cast<size_t>(y) * kSourceWidth + x] = {
                colourbars::Clamp(c.r + n), colourbars::Clamp(c.g + n), colourbars::Clamp(c.b + n)};
        }
    }
    return picture;
}

// The picture as a frame of `layout`, by this test's own BT.601 arithmetic
// (chroma: the mean of the pixels it covers). RGB frames bottom-up as the
// block carries them, unless `topDown` (ffmpeg's order).
std::vector<uint8_t> FrameOf(const std::vector<Rgb>& picture, PixelLayout layout, bool topDown)
{
    const int w = kSourceWidth, h = kSourceHeight;
    const FrameFormat format = FormatOfLayout(layout, w, h);
    std::vector<uint8_t> frame(format.frameSize, 0);
    auto at = [&](int x, int y) { return picture[static_cast<size_t>(y) * w + x]; };
    if (IsRgb(layout)) {
        const size_t bytes = layout == PixelLayout::Rgb32 ? 4 : 3;
        const size_t stride = colourbars::RgbStride(layout, w);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = &frame[(topDown ? y : h - 1 - y) * stride];
            for (int x = 0; x < w; ++x) {
                const Rgb c = at(x, y);
                row[x * bytes] = static_cast<uint8_t>(c.b);
                row[x * bytes + 1] = static_cast<uint8_t>(c.g);
                row[x * bytes + 2] = static_cast<uint8_t>(c.r);
                if (bytes == 4)
                    row[x * bytes + 3] = 0xFF;
            }
        }
        return frame;
    }
    const size_t W = w, H = h;
    // Chroma of a 2-wide (YUY2) or 2 x 2 (NV12) block.
    auto chroma = [&](int x, int y, int rows) {
        double u = 0, v = 0;
        for (int dy = 0; dy < rows; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const colourbars::Yuv p = colourbars::ToYuv(at(x + dx, y + dy));
                u += p.u;
                v += p.v;
            }
        }
        return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(colourbars::Clamp(u / (2 * rows))),
                                           static_cast<uint8_t>(colourbars::Clamp(v / (2 * rows))));
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t luma = static_cast<uint8_t>(colourbars::ToYuv(at(x, y)).y);
            if (layout == PixelLayout::Yuy2)
                frame[y * W * 2 + x * 2] = luma;
            else
                frame[y * W + x] = luma;
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 2) {
            if (layout == PixelLayout::Yuy2) {
                const auto [u, v] = chroma(x, y, 1);
                frame[y * W * 2 + x * 2 + 1] = u;
                frame[y * W * 2 + x * 2 + 3] = v;
            } else if (y % 2 == 0) {
                const auto [u, v] = chroma(x, y, 2);
                if (layout == PixelLayout::Nv12) {
                    frame[W * H + (y / 2) * W + x] = u;
                    frame[W * H + (y / 2) * W + x + 1] = v;
                } else {
                    frame[W * H + (y / 2) * (W / 2) + x / 2] = u;
                    frame[W * H + (W / 2) * (H / 2) + (y / 2) * (W / 2) + x / 2] = v;
                }
            }
        }
    }
    return frame;
}

std::string SourceFile(PixelLayout layout)
{
    return std::string("source-") + FfmpegPixelFormat(layout) + ".raw";
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// ffmpeg's filter chain for a case: scale to the picture's rectangle (the
// one FrameConverter computes), with the colour description stated on both
// sides, then the same black bars around it.
std::string FfmpegArguments(const Case& c)
{
    const PictureRect pic = blockreader::FitPicture(kSourceWidth, kSourceHeight, c.width, c.height);
    const bool scaled = c.width != kSourceWidth || c.height != kSourceHeight;
    std::string scale = "scale=" + std::to_string(pic.width) + ":" + std::to_string(pic.height);
    // Studio range on the YUV side, full range on the RGB side.
    scale += std::string(":in_color_matrix=bt601:in_range=") + (IsRgb(c.from) ? "pc" : "tv");
    scale += std::string(":out_color_matrix=bt601:out_range=") + (IsRgb(c.to) ? "pc" : "tv");
    // Area averaging for scaled frames, like our box halvings; exact
    // rounding and chroma taken at full resolution for the colour step.
    scale += std::string(":flags=") + (scaled ? "area" : "bicubic") + "+accurate_rnd+full_chroma_int";
    std::string filter = scale;
    if (pic.width != c.width || pic.height != c.height) {
        filter += ",pad=" + std::to_string(c.width) + ":" + std::to_string(c.height) + ":" + std::to_string(pic.x) +
                  ":" + std::to_string(pic.y) + ":black";
    }
    return std::string("-f rawvideo -pix_fmt ") + FfmpegPixelFormat(c.from) + " -s " + std::to_string(kSourceWidth) +
           "x" + std::to_string(kSourceHeight) + " -i " + SourceFile(c.from) + " -vf " + filter + " -pix_fmt " +
           FfmpegPixelFormat(c.to) + " -f rawvideo " + c.name + ".ffmpeg.raw";
}

int Write(const std::string& dir)
{
    const std::vector<Rgb> picture = SourcePicture();
    for (PixelLayout layout : {PixelLayout::Yuy2, PixelLayout::Nv12, PixelLayout::Rgb24}) {
        if (!WriteFile(dir + "/" + SourceFile(layout), FrameOf(picture, layout, true))) {
            std::fprintf(stderr, "cannot write %s in %s\n", SourceFile(layout).c_str(), dir.c_str());
            return 1;
        }
    }
    for (const Case& c : kCases) {
        const FrameFormat source = FormatOfLayout(c.from, kSourceWidth, kSourceHeight);
        const FrameFormat target = FormatOfLayout(c.to, c.width, c.height);
        blockreader::FrameConverter converter;
        if (!converter.Prepare(source, target)) {
            std::fprintf(stderr, "%s: cannot be prepared\n", c.name);
            return 1;
        }
        const std::vector<uint8_t> frame = FrameOf(picture, c.from, false);
        std::vector<uint8_t> out(target.frameSize, 0xEE);
        converter.Convert(frame.data(), out.data());
        if (!WriteFile(dir + "/" + c.name + ".ours.raw", out))
            return 1;
        std::printf("%s\t%s\n", c.name, FfmpegArguments(c).c_str());
    }
    return 0;
}

// PSNR over every sample that carries picture: all planes of a YUV frame,
// blue, green and red of an RGB one (not RGB32's fourth byte, nor row
// padding). Our RGB frames are bottom-up, ffmpeg's top-down.
double Psnr(const Case& c, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs)
{
    double squares = 0;
    size_t samples = 0;
    auto add = [&](int a, int b) {
        squares += static_cast<double>(a - b) * (a - b);
        ++samples;
    };
    if (IsRgb(c.to)) {
        const size_t bytes = c.to == PixelLayout::Rgb32 ? 4 : 3;
        const size_t ourStride = colourbars::RgbStride(c.to, c.width);
        const size_t theirStride = static_cast<size_t>(c.width) * bytes;
        for (int y = 0; y < c.height; ++y) {
            const uint8_t* a = &ours[(c.height - 1 - y) * ourStride];
            const uint8_t* b = &theirs[y * theirStride];
            for (int x = 0; x < c.width; ++x)
                for (size_t k = 0; k < 3; ++k)
                    add(a[x * bytes + k], b[x * bytes + k]);
        }
    } else {
        const size_t bytes = blockreader::PlaneBytes(c.to, c.width, c.height);
        for (size_t i = 0; i < bytes; ++i)
            add(ours[i], theirs[i]);
    }
    const double mse = squares / static_cast<double>(samples);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

int Compare(const std::string& dir)
{
    int failures = 0;
    for (const Case& c : kCases) {
        std::vector<uint8_t> ours, theirs;
        const size_t expected = IsRgb(c.to)
                                    ? static_cast<size_t>(c.width) * c.height * (c.to == PixelLayout::Rgb32 ? 4 : 3)
                                    : blockreader::PlaneBytes(c.to, c.width, c.height);
        if (!ReadFile(dir + "/" + c.name + ".ours.raw", ours) ||
            !ReadFile(dir + "/" + c.name + ".ffmpeg.raw", theirs) || theirs.size() != expected) {
            std::printf("%-30s FAIL: a frame is missing or not %zu bytes (ffmpeg's)\n", c.name, expected);
            ++failures;
            continue;
        }
        const double psnr = Psnr(c, ours, theirs);
        const bool pass = psnr >= c.minimumPsnr;
        std::printf("%-30s PSNR %6.2f dB (at least %.0f) %s\n", c.name, psnr, c.minimumPsnr, pass ? "ok" : "FAIL");
        failures += pass ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return Write(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "compare") == 0)
        return Compare(argv[2]);
    std::fprintf(stderr, "usage: ffmpeg_reference write|compare DIR\n");
    return 2;
}
