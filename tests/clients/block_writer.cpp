// block_writer: a plain shared video block writer, without DirectShow: it
// creates the block under a name, publishes one of the pattern camera's
// formats in the header (the compression in its 16 bits, as every writer
// must) and paints a numbered pattern frame into it 25 times a second.
//
//   block_writer --block NAME --format FORMAT [--seconds T]
//
// Prints "writing WxH" once the header is published; runs until T seconds
// have passed (default: until the process is ended).
#include "patterncam/PatternFormats.h"
#include "shared/BlockHandles.h"
#include "patterncam/PatternPainter.h"
#include "shared/SharedVideoHeader.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    std::wstring block = L"Global\\SharedVideo";
    int format = 0;
    double seconds = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring arg = argv[i];
        if (arg == L"--block")
            block = argv[i + 1];
        else if (arg == L"--format")
            format = patterncam::CapabilityFromArgument(argv[i + 1]);
        else if (arg == L"--seconds")
            seconds = std::wcstod(argv[i + 1], nullptr);
        else
            return 2;
    }
    if (format < 0 || format >= patterncam::CapabilityCount())
        return 2;
    const patterncam::Capability& capability = patterncam::CapabilityAt(format);
    // Readers take bottom-up rows for RGB; the plain writer publishes upright
    // formats only, as the renderer does after turning a top-down input.
    if (capability.height < 0)
        return 2;
    const uint32_t frameSize = patterncam::FrameBytes(capability);
    const uint64_t size = sharedvideo::kFrameOffset + static_cast<uint64_t>(frameSize);
    const uint64_t blockBytes = size < sharedvideo::kMinBlockSize ? sharedvideo::kMinBlockSize : size;
    const sharedvideo::ScopedHandle mapping(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                               static_cast<DWORD>(blockBytes), block.c_str()));
    if (!mapping)
        return 1;
    sharedvideo::ScopedWritableView view;
    view.map(mapping.get(), blockBytes);
    if (!view)
        return 1;

    SharedVideoHeader header{};
    header.subtype = *capability.subtype;
    header.frameSize = frameSize;
    header.width = static_cast<uint16_t>(capability.width);
    header.height = static_cast<int16_t>(capability.height);
    header.planes = 1;
    header.bitCount = capability.bitCount;
    header.compression = static_cast<uint16_t>(capability.compression & 0xFFFF);

    // Each frame is painted aside and copied in one go, as a renderer copies a sample.
    std::vector<uint8_t> frame(frameSize);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (uint32_t number = 0;; ++number) {
        patterncam::Stamp stamp;
        stamp.frameNumber = number;
        QueryPerformanceCounter(&now);
        stamp.qpcTicks = now.QuadPart;
        FILETIME fileTime;
        GetSystemTimeAsFileTime(&fileTime);
        stamp.fileTime = (static_cast<uint64_t>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
        patterncam::PaintFrame(capability, stamp, frame.data());
        std::memcpy(view.data() + sharedvideo::kFrameOffset, frame.data(), frameSize);
        if (number == 0) {
            // The format goes out with a frame behind it.
            std::memcpy(view.data(), &header, sizeof header);
            std::printf("writing %dx%d\n", capability.width, capability.height);
            std::fflush(stdout);
        }

        const double due = (number + 1) * 40.0;
        QueryPerformanceCounter(&now);
        const double elapsed = static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
        if (seconds > 0 && elapsed >= seconds * 1000)
            break;
        if (due > elapsed)
            Sleep(static_cast<DWORD>(due - elapsed));
    }
    return 0;
}
