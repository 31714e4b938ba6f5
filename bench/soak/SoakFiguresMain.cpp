// soak_figures: the endurance run's figures from its processes' outputs in
// one folder (bench/soak/run names them): soak-figures.csv (every process's
// minute figures), soak-summary.csv (their growth), soak-fallback.csv (each
// checking client's fallback pictures by where they fall), and the
// summary's lines on standard output.
//
//   soak_figures FOLDER CHANNELS
//
// Reads FOLDER\events.log, FOLDER\load.out, the outputs client-*.out,
// churn-*.out and writer-*.out, and the checking clients' frame logs
// (client-N-check.csv, churn-N-L.csv) where there are any. Exits 0 once the
// files are written, 2 on a usage error or a file it cannot write.
#include "bench/soak/SoakFigures.h"
#include "shared/TextLines.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// The names (without ".out") of the outputs matching PATTERN, in byte
// order, as the shell's glob lists them.
std::vector<std::string> Outputs(const std::wstring& folder, const wchar_t* pattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    // A folder without a match gives an empty list, not an error.
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileW has already filled in the first match, so the body runs before the next one
    // is asked for.
    do {
        const std::wstring name = found.cFileName;
        // The narrowing goes character by character and so holds for ASCII names. The last four
        // characters are the ".out" that the patterns end in: "churn-3-7.out" becomes "churn-3-7".
        names.emplace_back(name.begin(), name.end() - 4);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The search promises no order of its own. In byte order "client-10" comes before "client-2",
    // and the rows of the CSV files follow this order.
    std::sort(names.begin(), names.end());
    return names;
}

// The reverse of the narrowing in Outputs, likewise for ASCII names, so a listed name leads back
// to its file.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// `extension` includes its dot; the same name leads to a client's ".out" and to its ".csv".
std::wstring OutputPath(const std::wstring& folder, const std::string& name, const wchar_t* extension)
{
    return folder + L"\\" + Widen(name) + extension;
}

// A long-lived checking client: "client-3-check".
bool LongLivedChecking(const std::string& name)
{
    static const std::string kEnd = "-check";
    return name.rfind("client-", 0) == 0 && name.size() > kEnd.size() &&
           name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) == 0;
}

// "client-3-check" and "churn-3-7" name their channel after the first dash.
int ChannelOf(const std::string& name)
{
    // atoi stops at the second dash, so "churn-3-7" gives 3. The names passed in begin with
    // "client-" or "churn-", so a dash is there.
    return std::atoi(name.c_str() + name.find('-') + 1);
}

std::string FormatOf(const soakfigures::Fields& result)
{
    const auto get = [&result](const char* key) {
        const auto found = result.find(key);
        return found == result.end() ? std::string() : found->second;
    };
    // An empty format tells the classification that the client's format is unknown, which switches
    // off its comparison with the writer's.
    if (get("subtype").empty())
        return {};
    // Must be spelled like the format in the events, since the two are compared as text. The sign
    // of the height is dropped: RGB24, 640 and -480 give "RGB24-640x480".
    return get("subtype") + "-" + get("width") + "x" + std::to_string(std::abs(std::atoi(get("height").c_str())));
}

// The checking clients that kept a frame log.
std::vector<soakfigures::ClientLog> FrameLogs(const std::wstring& folder, const std::vector<std::string>& clients)
{
    std::vector<soakfigures::ClientLog> logs;
    for (const std::string& name : clients) {
        const bool longLived = LongLivedChecking(name);
        // Other clients are passed over before any file is opened.
        if (!longLived && name.rfind("churn-", 0) != 0)
            continue;
        std::vector<std::string> lines;
        // A checking client without a readable frame log is left out without a message.
        if (!sharedvideo::ReadTextLines(OutputPath(folder, name, L".csv").c_str(), lines))
            continue;
        std::string error;
        // The format comes from the client's own result in its ".out", the frames from its ".csv";
        // `frames` starts empty and is filled below.
        soakfigures::ClientLog log{
            name, ChannelOf(name), longLived,
            FormatOf(soakfigures::ResultFields(sharedvideo::TextLinesOf(OutputPath(folder, name, L".out"))))};
        log.frames = verdict::ParseFrameLog(lines, error);
        // A log that does not parse is reported and dropped whole, and the run goes on with the
        // others. It is not among the logs reported as lacking the system clock.
        if (!error.empty()) {
            std::fprintf(stderr, "soak_figures: %s.csv: %s\n", name.c_str(), error.c_str());
            continue;
        }
        logs.push_back(std::move(log));
    }
    return logs;
}

std::vector<std::string> FigureLines(const std::wstring& folder)
{
    // The header has to be element 0, as Growth skips that element.
    std::vector<std::string> csv{soakfigures::kFiguresHeader};
    // Clients come before writers, and the growth table keeps this order. The churn outputs are
    // not read for minute figures.
    for (const wchar_t* pattern : {L"client-*.out", L"writer-*.out"})
        for (const std::string& name : Outputs(folder, pattern))
            for (const std::string& row :
                 soakfigures::FigureRows(name, sharedvideo::TextLinesOf(OutputPath(folder, name, L".out"))))
                csv.push_back(row);
    return csv;
}

void PrintSummary(const std::wstring& folder, int channels, const std::vector<std::string>& clients,
                  const std::vector<std::string>& fallbackLines)
{
    const std::vector<soakfigures::Event> events =
        soakfigures::ParseEvents(sharedvideo::TextLinesOf(folder + L"\\events.log"));
    const std::vector<std::string> load = sharedvideo::TextLinesOf(folder + L"\\load.out");
    // `checking` is a subset of `all`: a long-lived checking client is added to both. Clients
    // without a frame count are in neither, so the printed number of results can be below the
    // number of outputs.
    soakfigures::Totals all, checking;
    for (const std::string& name : clients) {
        const soakfigures::Fields result =
            soakfigures::ResultFields(sharedvideo::TextLinesOf(OutputPath(folder, name, L".out")));
        soakfigures::AddResult(all, result);
        if (LongLivedChecking(name))
            soakfigures::AddResult(checking, result);
    }
    const soakfigures::EventCounts counts = soakfigures::CountEvents(events);
    std::printf("Endurance run: %d min, %d channels, 4 clients each; load at the end: %s\n",
                soakfigures::Minutes(events), channels, load.empty() ? "" : load.front().c_str());
    std::printf("writer starts %d, stops %d (kills among them %d), client kills %d\n", counts.starts, counts.stops,
                counts.kills, counts.clientKills);
    std::printf("clients with a result: %d; frames delivered %lld, torn %lld, fallback %lld, other %lld\n", all.results,
                all.frames, all.torn, all.fallback, all.other);
    // The share is 0.0 when no checking client delivered a frame, which avoids dividing by zero.
    // Otherwise 150 fallback pictures in 6000 frames print as 2.5.
    std::printf("long-lived checking clients: fallback pictures %.1f %% of their frames; owed (channel stopped or in "
                "the other format) %s %% of the time\n",
                checking.frames > 0 ? 100.0 * checking.fallback / checking.frames : 0.0,
                soakfigures::OwedShare(events, channels).c_str());
    for (const std::string& line : fallbackLines)
        std::printf("%s\n", line.c_str());
}

} // namespace

// Takes wide arguments so that the folder goes unchanged to the wide Windows file calls.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: soak_figures FOLDER CHANNELS\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    const int channels = static_cast<int>(std::wcstol(argv[2], nullptr, 10));

    // Kept in memory because it is both written as a file and used as the input of the growth
    // table.
    const std::vector<std::string> figures = FigureLines(folder);
    std::vector<std::string> clients = Outputs(folder, L"client-*.out");
    const std::vector<std::string> churn = Outputs(folder, L"churn-*.out");
    // Long-lived clients first, then the coming and going ones; the logs and the rows of
    // soak-fallback.csv follow this order.
    clients.insert(clients.end(), churn.begin(), churn.end());

    const std::vector<soakfigures::ClientLog> logs = FrameLogs(folder, clients);
    const soakfigures::FallbackReport fallback =
        soakfigures::CountFallback(soakfigures::ParseEvents(sharedvideo::TextLinesOf(folder + L"\\events.log")), logs);
    std::vector<std::string> fallbackCsv{soakfigures::kFallbackHeader};
    // The report has one entry per log at the same index, unplaced logs included, so the two lists
    // can be walked together.
    for (size_t i = 0; i < logs.size(); ++i)
        fallbackCsv.push_back(soakfigures::FallbackRow(logs[i], fallback.clients[i]));

    // The writes run in this order and stop at the first failure: the files after it are not
    // written and no summary is printed, while those before it stay.
    if (!sharedvideo::WriteTextLines(folder + L"\\soak-figures.csv", figures, "soak_figures") ||
        !sharedvideo::WriteTextLines(folder + L"\\soak-summary.csv", soakfigures::Growth(figures), "soak_figures") ||
        !sharedvideo::WriteTextLines(folder + L"\\soak-fallback.csv", fallbackCsv, "soak_figures"))
        return 2;
    // Comes after the writes, so a summary on standard output means that all three files were
    // written.
    PrintSummary(folder, channels, clients, soakfigures::FallbackLines(logs, fallback));
    std::fflush(stdout);
    return 0;
}
