// What a converted client costs the reader per frame: for blocks of 1920 ×
// 1080 YUY2, NV12 and RGB24, each converted type the block offers (same
// size, and the scaled ones), timed against memcpy of the client's frame,
// which is what the block's own type costs.
//   convert_bench [FRAMES]   (default 100 frames per type; the fastest frame counts)
#include "reader/ClientLayouts.h"
#include "reader/FrameConverter.h"

#include <windows.h>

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
    // A frame with some content, so no pass meets only zeros.
    std::vector<uint8_t> source(block.frameSize);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 31 + i / 4096);

    const std::vector<FrameFormat> offered = blockreader::OfferedFormats(header);
    for (size_t i = 1; i < offered.size(); ++i) {
        const FrameFormat& target = offered[i];
        std::vector<uint8_t> out(target.frameSize), copy(target.frameSize);
        blockreader::FrameConverter converter;
        if (!converter.Prepare(block, target)) {
            std::printf("%-6s %-6s %4dx%-4d cannot be prepared\n", LayoutName(blockLayout),
                        LayoutName(blockreader::LayoutOf(target)), target.width, target.height);
            continue;
        }
        const double convertMs = MsPerFrame(frames, [&] { converter.Convert(source.data(), out.data()); });
        const double memcpyMs = MsPerFrame(frames, [&] { std::memcpy(copy.data(), source.data(), copy.size()); });
        std::printf("%-6s %-6s %4dx%-4d %8.3f ms  memcpy %7.3f ms  ratio %5.2f\n", LayoutName(blockLayout),
                    LayoutName(blockreader::LayoutOf(target)), target.width, target.height, convertMs, memcpyMs,
                    memcpyMs > 0 ? convertMs / memcpyMs : 0.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    if (frames <= 0) {
        std::fprintf(stderr, "usage: convert_bench [FRAMES]\n");
        return 2;
    }
    std::printf("block  client size      convert/frame  memcpy of the client's frame  ratio\n");
    for (PixelLayout block : {PixelLayout::Yuy2, PixelLayout::Nv12, PixelLayout::Rgb24})
        BenchBlock(block, frames);
    return 0;
}
