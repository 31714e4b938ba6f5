// Figures of the virtual camera for 1920 × 1080 YUY2 frames:
//  1. the pin's copy path per sample against a plain memcpy of the same size;
//  2. delivered frame rate and p50/p99 of the interval between samples at
//     the default 40 ms, with 1, 2, 4 and 8 client processes at once.
//   tamsel_bench [SECONDS]          (default 10 seconds per client count)
//   tamsel_bench --client BLOCK SECONDS   (one client process; internal)
#include "tests/camera/CaptureGraph.h"
#include "tests/camera/TestWriter.h"

#include "camera/ChannelTable.h"
#include "reader/BlockMapping.h"
#include "reader/BlockReader.h"
#include "shared/ISharedMemConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace tamseltest;
using Microsoft::WRL::ComPtr;

namespace {

constexpr uint16_t kWidth = 1920;
constexpr int16_t kHeight = 1080;
// The operands are promoted to int before they are multiplied, so the product 4,147,200 does not
// overflow the 16-bit types of the width and height.
constexpr uint32_t kFrameSize = kWidth * kHeight * 2;

// Takes its own copy of the values, so the sort leaves the caller's list in order of arrival.
// Without values it gives 0; size() - 1 would wrap around there.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // The nearest rank, rounded by the added 0.5: of 5 values, p = 0.50 gives 2.5, so index 2, and
    // p = 0.99 gives 4.46, so index 4, the largest.
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

std::wstring ModulePath()
{
    return ProgramFolder() + TAMSEL_MODULES_RELATIVE L"\\ch1\\Tamsel.dll";
}

// 1. The copy path both cameras share (the block reader's FillSample with
// the block open) against memcpy.
void BenchCopyPath(const std::wstring& blockName)
{
    const auto header = blockreader::ReadHeaderSnapshot(blockName);
    if (!header) {
        std::printf("copy path: no block\n");
        return;
    }
    blockreader::BlockReader reader;
    // The reader is asked for the block's own format, so the loop below is compared with a memcpy
    // of the same number of bytes. The format is set before the block is opened.
    reader.SetFormat(blockreader::FormatOfHeader(*header));
    if (!reader.Open(blockName)) {
        std::printf("copy path: block not mapped\n");
        return;
    }

    std::vector<BYTE> sample(kFrameSize), source(kFrameSize, 0x5A);
    constexpr int kRounds = 400;
    bool whole = true;
    for (int i = 0; i < 20; ++i) // warm the pages
        reader.FillSample(sample.data(), kFrameSize, 0, 40000);
    double start = NowMs();
    // FillSample stands to the left of && so that it runs in each round; with whole first, one
    // failed round would skip the calls after it and the time would come out too short.
    for (int i = 0; i < kRounds; ++i)
        whole = reader.FillSample(sample.data(), kFrameSize, 0, 40000).frame && whole;
    const double pinMs = (NowMs() - start) / kRounds;

    // As many untimed rounds as the reader had, so that both loops are timed with warm buffers.
    for (int i = 0; i < 20; ++i)
        std::memcpy(sample.data(), source.data(), kFrameSize);
    start = NowMs();
    for (int i = 0; i < kRounds; ++i) {
        std::memcpy(sample.data(), source.data(), kFrameSize);
        source[i % kFrameSize] ^= 1; // keeps the copies from being folded away
    }
    const double copyMs = (NowMs() - start) / kRounds;
    reader.Close();

    std::printf("copy path, 1920x1080 YUY2 (%u bytes), %d samples%s:\n", kFrameSize, kRounds,
                whole ? "" : " (some were not the block's frame)");
    std::printf("  reader FillSample   %.3f ms/sample\n", pinMs);
    std::printf("  plain memcpy        %.3f ms/copy\n", copyMs);
    std::printf("  ratio reader/memcpy %.2f\n", copyMs > 0 ? pinMs / copyMs : 0.0);
}

// One client process: the module from its DLL, a client graph, SECONDS of samples.
int RunClient(const std::wstring& blockName, double seconds)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    int code = 0;
    {
        // The inner block destroys the graph and then both pointers before CoUninitialize ends COM
        // on this thread; their releases must not come after it.
        ComPtr<IBaseFilter> camera;
        ComPtr<ISharedMemConfig> config;
        CaptureGraph graph;
        // The tests run from left to right and stop at the first failure. The block's name must be
        // set before the graph is built and run, and the configuration interface comes from the
        // same filter object.
        if (FAILED(CreateFromModule(ModulePath(), tamsel::kChannels[0].filterClsid, IID_PPV_ARGS(&camera))) ||
            FAILED(camera.As(&config)) || FAILED(config->SetBlockName(blockName.c_str())) ||
            FAILED(graph.Build(camera.Get())) || FAILED(graph.Run())) {
            std::printf("client failed\n");
            code = 2;
        } else {
            // The graph delivers on its own while this thread sleeps. It is stopped before the
            // arrival times and the last frame are read.
            Sleep(static_cast<DWORD>(seconds * 1000));
            graph.Stop();
            const auto arrivals = graph.ArrivalTimes();
            std::vector<double> intervals;
            for (size_t i = 1; i < arrivals.size(); ++i)
                intervals.push_back(arrivals[i] - arrivals[i - 1]);
            // Arrival times are in milliseconds, the span in seconds. The rate counts intervals,
            // not samples: 251 arrivals over 10,000 ms make 250 / 10 = 25 fps. Fewer than two
            // arrivals give a rate of 0.
            const double span = arrivals.size() > 1 ? (arrivals.back() - arrivals.front()) / 1000.0 : 0;
            const size_t frameBytes = graph.LastFrame().size();
            // RunClients parses this line, so the order and number of the five fields must match
            // its sscanf format.
            std::printf("%zu %.3f %.3f %.3f %zu\n", arrivals.size(), span > 0 ? (arrivals.size() - 1) / span : 0.0,
                        Percentile(intervals, 0.50), Percentile(intervals, 0.99), frameBytes);
        }
    }
    CoUninitialize();
    std::fflush(stdout);
    return code;
}

struct ClientResult
{
    size_t samples = 0;
    double rate = 0, p50 = 0, p99 = 0;
    size_t frameBytes = 0;
    bool ok = false;
};

// Starts all the clients before it waits for the first, so that their runs overlap. The result has
// one entry per requested client, in starting order, also for those that failed.
std::vector<ClientResult> RunClients(int count, const std::wstring& blockName, double seconds)
{
    struct Child
    {
        PROCESS_INFORMATION pi{};
        HANDLE output = nullptr;
    };
    std::vector<Child> children;
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    for (int i = 0; i < count; ++i) {
        // The pipe's handles are made inheritable because the child needs the write end as its
        // standard output. The read end is taken out again just below, or this child and later
        // ones would inherit it too.
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        CreatePipe(&read, &write, &sa, 0);
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        // Only the program's path is quoted, as it may contain spaces; the block's name must have
        // none, or the child would not see exactly four arguments.
        std::wstring command =
            L"\"" + std::wstring(self) + L"\" --client " + blockName + L" " + std::to_wstring(seconds);
        STARTUPINFOW si{sizeof si};
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write;
        si.hStdError = write;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        Child child;
        // CreateProcessW may write into the command line, hence data() of a string of its own.
        // When the start fails, output stays null, which the second loop takes as a client without
        // a result.
        if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &child.pi))
            child.output = read;
        else
            CloseHandle(read);
        // The parent's write end is closed before the next child starts, so that it is not
        // inherited by that one.
        CloseHandle(write);
        children.push_back(child);
    }
    std::vector<ClientResult> results;
    for (Child& child : children) {
        ClientResult result;
        if (child.output) {
            // Read what the child wrote once it has ended: processes it started
            // (Wine's services) may hold the pipe open, so no end of file comes.
            WaitForSingleObject(child.pi.hProcess, INFINITE);
            std::string text;
            DWORD available = 0;
            // Asks for no more bytes than are already there, so ReadFile cannot block. Waiting
            // before reading works because a client prints one short line, which the pipe holds
            // without a reader.
            if (PeekNamedPipe(child.output, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
                text.resize(available);
                DWORD got = 0;
                ReadFile(child.output, text.data(), available, &got, nullptr);
                text.resize(got);
            }
            // Needs all five fields: the text "client failed" or an empty output matches none and
            // leaves ok false.
            result.ok = std::sscanf(text.c_str(), "%zu %lf %lf %lf %zu", &result.samples, &result.rate, &result.p50,
                                    &result.p99, &result.frameBytes) == 5;
            CloseHandle(child.output);
            CloseHandle(child.pi.hThread);
            CloseHandle(child.pi.hProcess);
        }
        results.push_back(result);
    }
    return results;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"--client")
        return RunClient(argv[2], _wtof(argv[3]));
    // At least one second per run; text that is no number reads as 0 and so becomes 1.
    const double seconds = argc > 1 ? std::max(1.0, _wtof(argv[1])) : 10.0;

    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // The process id keeps the blocks of two benchmarks running at once apart. The writer lives
    // until the end of wmain, so the clients find the block by this name in each run.
    const std::wstring blockName = L"Global\\VeltBench_" + std::to_wstring(GetCurrentProcessId());
    TestWriter writer(blockName, sharedvideo::kFrameOffset + kFrameSize);
    if (!writer.Ok()) {
        std::printf("cannot create the block\n");
        return 1;
    }
    writer.Publish(kYuy2, kFrameSize, kWidth, kHeight, 16);
    writer.WritePattern(kFrameSize, 1);

    BenchCopyPath(blockName);

    std::printf("\ndelivery at the default 40 ms, %.0f s per run, 1920x1080 YUY2:\n", seconds);
    std::printf("  clients  samples/client  rate fps (min..max)   p50 ms  p99 ms (worst client)\n");
    for (int count : {1, 2, 4, 8}) {
        const auto results = RunClients(count, blockName, seconds);
        size_t samples = 0, ok = 0;
        double minRate = 1e9, maxRate = 0, p50 = 0, p99 = 0;
        for (const ClientResult& r : results) {
            // A client whose last frame has another size did not get the full picture, or got
            // none, and stays out of the figures.
            if (!r.ok || r.frameBytes != kFrameSize)
                continue;
            ++ok;
            samples += r.samples;
            minRate = std::min(minRate, r.rate);
            maxRate = std::max(maxRate, r.rate);
            // The percentiles are the highest of any counted client, not means: p50 values of 40.0
            // and 41.5 show as 41.5.
            p50 = std::max(p50, r.p50);
            p99 = std::max(p99, r.p99);
        }
        // Also keeps samples / ok below from dividing by zero, and the starting minimum of 1e9
        // from being printed.
        if (ok == 0) {
            std::printf("  %7d  no client delivered\n", count);
            continue;
        }
        std::printf("  %7d  %14zu  %6.2f..%-6.2f        %6.2f  %6.2f%s\n", count, samples / ok, minRate, maxRate, p50,
                    p99, ok == results.size() ? "" : "  (some clients failed)");
        std::fflush(stdout);
    }
    CoUninitialize();
    return 0;
}
