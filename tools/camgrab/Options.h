// Command line of camgrab.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options
{
    bool list = false;
    bool help = false;
    std::wstring device;            // friendly name, exact
    int mfChannel = 0;              // or the Media Foundation camera of this channel (1 to 8)
    std::wstring mfBlock;           // the block it reads instead of its channel's
    int frames = 50;                // stop after this many frames ...
    double seconds = 0;             // ... or after this many seconds when set
    double timeout = 10;            // longest wait for the first and for each next frame
    std::optional<int> formatIndex; // stream capability to select before connecting
    int width = 0, height = 0;      // or the first capability of this size
    std::string subtype;            // and of this subtype ("NV12", "RGB24", ...), when set
    std::vector<int> save;          // 1-based frame numbers to save; -1 = the last frame
    std::wstring outDir = L".";
    std::wstring name = L"frame"; // saved files are <outDir>/<name>-<n>.bmp
    std::wstring logFile;         // per-frame CSV, when set
    double figuresEvery = 0;      // print process figures every this many seconds
    bool receiveOnly = false;     // take each sample's time and size only, as an application that just shows it
    uint32_t memcpyBytes = 0;     // or only measure copies of a frame this large
};

// Parses argv; returns an error text when the line is not understood.
std::optional<std::wstring> ParseOptions(int argc, wchar_t** argv, Options& options);

void PrintUsage();
