// What a converted client costs the reader per frame: for blocks of 1920 ×
// 1080 YUY2, NV12 and RGB24, each converted type the block offers (same
// size, and the scaled ones), timed against memcpy of the client's frame,
// which is what the block's own type costs. Beside each row, the floor no
// way of converting goes under: one read of the block's frame.
//
// Then libyuv's passes alone at 1920 × 1080, each with its output kept in
// the cache where it is not the client's frame: what the same-size
// conversions into and out of RGB24 are made of, so the figures show what
// is arithmetic and what is memory.
//   convert_bench [FRAMES]   (default 100 frames per type; the fastest frame counts)
#include "reader/ClientLayouts.h"
#include "reader/FrameConverter.h"

#include <windows.h>

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/cpu_id.h>
#include <libyuv/planar_functions.h>
#include <libyuv/row.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using blockreader::FormatOfLayout;
using blockreader::FrameFormat;
using blockreader::LayoutName;
using blockreader::PixelLayout;

namespace {

double NowMs()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Milliseconds per frame of `work`: the fastest of `frames` single frames.
// The machine is shared (load averages of 10 to 50 while other builds run),
// and a frame that took longer was interrupted; runs of many frames measured
// the load more than the conversion.
template <typename Work>
double MsPerFrame(int frames, Work work)
{
    double best = 1e300;
    for (int i = 0; i < frames; ++i) {
        const double start = NowMs();
        work();
        const double ms = NowMs() - start;
        best = ms < best ? ms : best;
    }
    return best;
}

// A frame with some content, so no pass meets only zeros.
std::vector<uint8_t> Filled(size_t bytes)
{
    std::vector<uint8_t> frame(bytes);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 31 + i / 4096);
    return frame;
}

volatile uint64_t g_readSum;

// One read of every byte of `frame`, 16 bytes at a time, nothing written:
// the least any conversion of it costs.
double ReadMs(int frames, const std::vector<uint8_t>& frame)
{
    typedef uint64_t Words __attribute__((vector_size(16)));
    return MsPerFrame(frames, [&] {
        Words a{}, b{}, c{}, d{};
        const uint8_t* p = frame.data();
        const uint8_t* const end = p + frame.size() / 64 * 64;
        for (; p != end; p += 64) {
            Words w[4];
            std::memcpy(w, p, sizeof w);
            a += w[0];
            b += w[1];
            c += w[2];
            d += w[3];
        }
        const Words sum = a + b + c + d;
        g_readSum = sum[0] + sum[1];
    });
}

// memcpy of a frame of `bytes`, from a buffer of that size.
double MemcpyMs(int frames, size_t bytes)
{
    const std::vector<uint8_t> from = Filled(bytes);
    std::vector<uint8_t> to(bytes);
    return MsPerFrame(frames, [&] { std::memcpy(to.data(), from.data(), bytes); });
}

void BenchBlock(PixelLayout blockLayout, int frames)
{
    const FrameFormat block = FormatOfLayout(blockLayout, 1920, 1080);
    SharedVideoHeader header{};
    header.subtype = block.subtype;
    header.frameSize = block.frameSize;
    header.width = static_cast<uint16_t>(block.width);
    header.height = static_cast<int16_t>(block.height);
    header.bitCount = block.bitCount;
    header.compression = static_cast<uint16_t>(block.compression);
    const std::vector<uint8_t> source = Filled(block.frameSize);

    const std::vector<FrameFormat> offered = blockreader::OfferedFormats(header);
    for (size_t i = 1; i < offered.size(); ++i) {
        const FrameFormat& target = offered[i];
        std::vector<uint8_t> out(target.frameSize);
        blockreader::FrameConverter converter;
        if (!converter.Prepare(block, target)) {
            std::printf("%-6s %-6s %4dx%-4d cannot be prepared\n", LayoutName(blockLayout),
                        LayoutName(blockreader::LayoutOf(target)), target.width, target.height);
            continue;
        }
        const double convertMs = MsPerFrame(frames, [&] { converter.Convert(source.data(), out.data()); });
        const double memcpyMs = MemcpyMs(frames, target.frameSize);
        const double readMs = ReadMs(frames, source);
        std::printf("%-6s %-6s %4dx%-4d %8.3f ms  memcpy %7.3f ms  ratio %6.2f  block read %6.3f ms = %6.2f\n",
                    LayoutName(blockLayout), LayoutName(blockreader::LayoutOf(target)), target.width, target.height,
                    convertMs, memcpyMs, convertMs / memcpyMs, readMs, readMs / memcpyMs);
    }
}

// libyuv's passes at 1920 × 1080, a few rows at a time so that what is not
// the client's frame stays in the cache.
void BenchPasses(int frames)
{
    constexpr int w = 1920, h = 1080;
    const std::vector<uint8_t> yuy2 = Filled(size_t{w} * h * 2);
    const std::vector<uint8_t> nv12 = Filled(size_t{w} * h * 3 / 2);
    const std::vector<uint8_t> rgb24 = Filled(size_t{w} * h * 3);
    std::vector<uint8_t> frame(size_t{w} * h * 4);
    std::vector<uint8_t> rows = Filled(size_t{w} * 4 * 2);
    uint8_t* const row0 = rows.data();
    uint8_t* const row1 = row0 + w * 4;
    constexpr int kRows = 16;
    const std::vector<uint8_t> strip = Filled(size_t{w} * 4 * kRows);
    const double memcpyRgb24 = MemcpyMs(frames, rgb24.size());
    const double memcpyRgb32 = MemcpyMs(frames, frame.size());
    const double memcpyNv12 = MemcpyMs(frames, nv12.size());
    const double memcpyYuy2 = MemcpyMs(frames, yuy2.size());

    const double yuy2Math = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; ++y)
            libyuv::YUY2ToARGB(yuy2.data() + size_t{w} * 2 * y, w * 2, (y & 1) ? row1 : row0, w * 4, w, 1);
    });
    const double nv12Math = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; y += 2)
            libyuv::NV12ToARGB(nv12.data() + size_t{w} * y, w, nv12.data() + size_t{w} * h + size_t{w} * (y / 2), w,
                               row0, w * 4, w, 2);
    });
    const double pack = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; ++y)
            libyuv::ARGBToRGB24((y & 1) ? row1 : row0, w * 4, frame.data() + size_t{w} * 3 * y, w * 3, w, 1);
    });
    const double store32 = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; ++y)
            libyuv::ARGBCopy((y & 1) ? row1 : row0, w * 4, frame.data() + size_t{w} * 4 * y, w * 4, w, 1);
    });
    const double expand = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; ++y)
            libyuv::RGB24ToARGB(rgb24.data() + size_t{w} * 3 * y, w * 3, (y & 1) ? row1 : row0, w * 4, w, 1);
    });
    // libyuv's calls into NV12 and I422 take a buffer from the heap per
    // call: 16 rows a call, as the halving strips do, so that does not count.
    const double toNv12 = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; y += kRows)
            libyuv::ARGBToNV12(strip.data(), w * 4, frame.data() + size_t{w} * y, w,
                               frame.data() + size_t{w} * h + size_t{w} * (y / 2), w, w, kRows);
    });
    uint8_t* const luma = frame.data() + size_t{w} * h * 2;
    uint8_t* const u = luma + size_t{w} * kRows;
    uint8_t* const v = u + size_t{w / 2} * kRows;
    const double toYuy2 = MsPerFrame(frames, [&] {
        for (int y = 0; y < h; y += kRows) {
            libyuv::ARGBToI422(strip.data(), w * 4, luma, w, u, w / 2, v, w / 2, w, kRows);
            libyuv::I422ToYUY2(luma, w, u, w / 2, v, w / 2, frame.data() + size_t{w} * 2 * y, w * 2, w, kRows);
        }
    });

    std::printf("\nlibyuv's passes alone, 1920x1080 (memcpy of a frame: RGB24 %.3f, RGB32 %.3f, NV12 %.3f, YUY2 %.3f "
                "ms)\n",
                memcpyRgb24, memcpyRgb32, memcpyNv12, memcpyYuy2);
    auto line = [](const char* what, double ms, double memcpyMs, const char* of) {
        std::printf("  %-58s %6.3f ms = %5.2f x memcpy %s\n", what, ms, ms / memcpyMs, of);
    };
    line("YUY2 -> RGB32 arithmetic, rows kept in the cache", yuy2Math, memcpyRgb24, "RGB24");
    line("NV12 -> RGB32 arithmetic, rows kept in the cache", nv12Math, memcpyRgb24, "RGB24");
    line("RGB32 rows in the cache -> RGB24 frame (the pack)", pack, memcpyRgb24, "RGB24");
    line("RGB32 rows in the cache -> RGB32 frame (the store)", store32, memcpyRgb32, "RGB32");
    line("RGB24 frame -> RGB32 rows in the cache (the expansion)", expand, memcpyNv12, "NV12");
    line("RGB32 rows in the cache -> NV12 frame", toNv12, memcpyNv12, "NV12");
    line("RGB32 rows in the cache -> YUY2 frame (through I422)", toYuy2, memcpyYuy2, "YUY2");
    line("floor of YUY2 -> RGB24: arithmetic + pack", yuy2Math + pack, memcpyRgb24, "RGB24");
    line("floor of NV12 -> RGB24: arithmetic + pack", nv12Math + pack, memcpyRgb24, "RGB24");
    line("floor of RGB24 -> NV12: expansion + RGB32 into NV12", expand + toNv12, memcpyNv12, "NV12");
    line("floor of RGB24 -> YUY2: expansion + RGB32 into YUY2", expand + toYuy2, memcpyYuy2, "YUY2");
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: convert_bench [FRAMES]\n");
        return 2;
    }
    // Without libyuv's AVX2 rows every figure below is another library's.
#if defined(HAS_YUY2TOARGBROW_AVX2) && defined(HAS_ARGBTORGB24ROW_AVX2) && defined(HAS_ARGBTOYROW_AVX2)
    const bool avx2Rows = true;
#else
    const bool avx2Rows = false;
#endif
#if defined(HAS_ARGBTORGB24ROW_AVX512VBMI)
    const bool vbmiPack = true;
#else
    const bool vbmiPack = false;
#endif
    std::printf("libyuv: AVX2 rows built in %s, processor has SSSE3 %s AVX2 %s AVX512VBMI %s (its RGB24 pack built in "
                "%s)\n",
                avx2Rows ? "yes" : "no", libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3) ? "yes" : "no",
                libyuv::TestCpuFlag(libyuv::kCpuHasAVX2) ? "yes" : "no",
                libyuv::TestCpuFlag(libyuv::kCpuHasAVX512VBMI) ? "yes" : "no", vbmiPack ? "yes" : "no");
    std::printf("block  client size      convert/frame  memcpy of the client's frame  ratio  block read (floor)\n");
    for (PixelLayout block : {PixelLayout::Yuy2, PixelLayout::Nv12, PixelLayout::Rgb24})
        BenchBlock(block, frames);
    BenchPasses(frames);
    return 0;
}
