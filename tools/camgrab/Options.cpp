/*
 * Turns the command line into an Options record, or into a text that says what is wrong with it.
 * ParseOptions walks the arguments once, checks each value as it is read through the small parsers
 * above it, and then tests the combinations once everything is known. Zero and empty fields mean
 * "not given", which is why the value checks refuse them for several options.
 */
#include "tools/camgrab/Options.h"

#include <cstdio>
#include <cwchar>

namespace {

// The whole text must be a number: "1.5" passes, while "1.5s" fails on the leftover character and
// an empty text fails because nothing was consumed. The value is written even on failure, so only
// the return value tells.
bool ParseNumber(const wchar_t* text, double& value)
{
    wchar_t* end = nullptr;
    value = std::wcstod(text, &end);
    return end != text && *end == 0;
}

// Decimal only, again without leftovers; the value stays untouched on failure. A number too large
// for long is cut by wcstol to the largest one, 2147483647 on Windows, and is not reported as an
// error.
bool ParseInt(const wchar_t* text, int& value)
{
    wchar_t* end = nullptr;
    long v = std::wcstol(text, &end, 10);
    if (end == text || *end != 0)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Splits at commas and appends to the list: "1,5,last" adds 1, 5 and -1. Items before a bad one
// have already been added when this returns false.
bool ParseSaveList(std::wstring text, std::vector<int>& save)
{
    // The extra comma closes the last item, so the loop needs no separate step after it. It also
    // means that an empty text or a trailing comma yields an empty item, which ParseInt refuses.
    text += L',';
    std::wstring item;
    for (wchar_t c : text) {
        if (c != L',') {
            item += c;
            continue;
        }
        int n = 0;
        if (item == L"last")
            save.push_back(-1);
        else if (ParseInt(item.c_str(), n) && n >= 1)
            save.push_back(n);
        else
            return false;
        item.clear();
    }
    return true;
}

} // namespace

// The default of 50 frames and the channel range of 1 to 8 are repeated in this text by hand;
// change them together with Options and ParseOptions.
void PrintUsage()
{
    std::printf("usage: camgrab --list\n"
                "       camgrab --device NAME | --mf-channel N [--mf-block NAME]\n"
                "               [--frames K] [--seconds T] [--timeout S]\n"
                "               [--format INDEX | --size WxH] [--subtype NAME] [--save N,N,...|last]\n"
                "               [--out DIR] [--name PREFIX] [--log FILE.csv] [--figures-every S]\n"
                "               [--receive-only]\n"
                "       camgrab --memcpy BYTES\n"
                "Grabs K frames (default 50), or frames for T seconds, from the video capture\n"
                "device NAME (DirectShow) or from the Media Foundation camera of channel N\n"
                "(1 to 8, through a source reader; --format, --size and --subtype pick its native\n"
                "types, --subtype a converted one of the cameras too,\n"
                "--mf-block names another block for it to read)\n"
                "and prints the frame rate, the format and the pattern camera's frame\n"
                "numbering (--receive-only: the samples' times and sizes only, no look at the\n"
                "pixels; skipped frames are told from the sample times).\n"
                "--memcpy measures copies of a frame of BYTES, from a source in the cache and\n"
                "from one that is not. Exit codes: 0 done, 1 failure, 2 usage, 3 no such device,\n"
                "4 format refused, 5 time-out waiting for frames.\n");
}

// Stops at the first error with the earlier options already stored, and some numbers are stored
// before their range check, so the caller must not use the record after an error.
std::optional<std::wstring> ParseOptions(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option.
        // Null at the end of the line. The argument is taken whatever it looks like: "--device
        // --list" asks for a device named "--list".
        auto value = [&]() -> const wchar_t* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == L"--list") {
            o.list = true;
        } else if (arg == L"--help" || arg == L"-h") {
            o.help = true;
        } else if (arg == L"--device") {
            const wchar_t* v = value();
            if (!v)
                return L"--device needs a name";
            o.device = v;
        } else if (arg == L"--mf-channel") {
            const wchar_t* v = value();
            // Zero is refused because it stands for "no channel" in the checks after the loop.
            if (!v || !ParseInt(v, o.mfChannel) || o.mfChannel < 1 || o.mfChannel > 8)
                return L"--mf-channel needs a channel from 1 to 8";
        } else if (arg == L"--mf-block") {
            const wchar_t* v = value();
            // An empty name would be indistinguishable from the option not being given.
            if (!v || !*v)
                return L"--mf-block needs a block name";
            o.mfBlock = v;
        } else if (arg == L"--frames") {
            const wchar_t* v = value();
            if (!v || !ParseInt(v, o.frames) || o.frames < 1)
                return L"--frames needs a count of at least 1";
        } else if (arg == L"--seconds") {
            const wchar_t* v = value();
            // Zero seconds makes the grab count frames instead, so it cannot be asked for as a
            // duration.
            if (!v || !ParseNumber(v, o.seconds) || o.seconds <= 0)
                return L"--seconds needs a positive number";
        } else if (arg == L"--timeout") {
            const wchar_t* v = value();
            if (!v || !ParseNumber(v, o.timeout) || o.timeout <= 0)
                return L"--timeout needs a positive number";
        } else if (arg == L"--format") {
            const wchar_t* v = value();
            // Parsed into a local so that formatIndex is set only by a valid index. Index 0 is a
            // real choice, hence the optional instead of a zero default.
            int n = 0;
            if (!v || !ParseInt(v, n) || n < 0)
                return L"--format needs a capability index";
            o.formatIndex = n;
        } else if (arg == L"--size") {
            const wchar_t* v = value();
            // "640x480" gives 640 and 480. A negative height is let through; the Media Foundation
            // grab compares heights by their absolute value.
            if (!v || std::swscanf(v, L"%dx%d", &o.width, &o.height) != 2 || o.width <= 0 || o.height == 0)
                return L"--size needs WIDTHxHEIGHT";
        } else if (arg == L"--subtype") {
            const wchar_t* v = value();
            if (!v || !*v)
                return L"--subtype needs a subtype name (NV12, YUY2, I420, RGB32, RGB24, ...)";
            // Narrowed because format names are compared as narrow strings, and exactly, so upper
            // and lower case differ.
            for (const wchar_t* c = v; *c; ++c)
                o.subtype.push_back(static_cast<char>(*c));
        } else if (arg == L"--save") {
            const wchar_t* v = value();
            if (!v || !ParseSaveList(v, o.save))
                return L"--save needs frame numbers (from 1) or \"last\"";
        } else if (arg == L"--out") {
            const wchar_t* v = value();
            if (!v)
                return L"--out needs a folder";
            o.outDir = v;
        } else if (arg == L"--name") {
            const wchar_t* v = value();
            if (!v)
                return L"--name needs a prefix";
            o.name = v;
        } else if (arg == L"--log") {
            const wchar_t* v = value();
            if (!v)
                return L"--log needs a file name";
            o.logFile = v;
        } else if (arg == L"--figures-every") {
            const wchar_t* v = value();
            if (!v || !ParseNumber(v, o.figuresEvery) || o.figuresEvery <= 0)
                return L"--figures-every needs seconds";
        } else if (arg == L"--receive-only") {
            o.receiveOnly = true;
        } else if (arg == L"--memcpy") {
            const wchar_t* v = value();
            int bytes = 0;
            if (!v || !ParseInt(v, bytes) || bytes <= 0)
                return L"--memcpy needs a frame size in bytes";
            // The check above keeps the count between 1 and 2147483647, so the cast to unsigned
            // cannot change it.
            o.memcpyBytes = static_cast<uint32_t>(bytes);
        } else {
            return L"unknown argument " + arg;
        }
    }
    // Combinations are tested after the loop so that the order of the options does not matter.
    if (!o.device.empty() && o.mfChannel)
        return L"give --device NAME or --mf-channel N, not both";
    if (!o.mfBlock.empty() && !o.mfChannel)
        return L"--mf-block goes with --mf-channel";
    if (o.receiveOnly && (!o.save.empty() || !o.logFile.empty()))
        return L"--receive-only does not look at the frames: no --save or --log";
    // At least one task must be named; --help and --memcpy count as tasks too, so neither needs a
    // camera.
    if (!o.list && !o.help && !o.memcpyBytes && o.device.empty() && !o.mfChannel)
        return L"give --list, --device NAME or --mf-channel N";
    return std::nullopt;
}
