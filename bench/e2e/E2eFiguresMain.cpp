// e2e_figures: the end-to-end benchmark's CSV files from its processes'
// outputs in one folder (bench/e2e/run names them): e2e.csv, one row per
// client, and e2e-summary.csv, one line per writer and client count.
//
//   e2e_figures FOLDER LABEL CLIENTS [LABEL CLIENTS...]
//
// Reads FOLDER\memcpy.out (the cold memcpy), and per run FOLDER\load-LABEL-CLIENTS.out
// and FOLDER\client-LABEL-CLIENTS-N.out. A client without a result is said
// on standard error and left out. Exits 0 once both files are written, 2 on
// a usage error or a file it cannot write.
#include "bench/e2e/E2eFigures.h"
#include "shared/TextLines.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Every client's row of the runs named on the command line, header first.
std::vector<std::string> ClientRows(const std::wstring& folder, const std::vector<e2efigures::Client>& runs)
{
    const std::string cold =
        e2efigures::ResultFields(sharedvideo::TextLinesOf(folder + L"\\memcpy.out"))["memcpy_cold_ms"];
    std::vector<std::string> rows{e2efigures::kClientHeader};
    for (const e2efigures::Client& run : runs) {
        const std::wstring name = Widen(run.label + "-" + std::to_string(run.clients));
        const std::vector<std::string> loadLines = sharedvideo::TextLinesOf(folder + L"\\load-" + name + L".out");
        const std::string load = loadLines.empty() ? std::string() : loadLines.front();
        for (int c = 1; c <= run.clients; ++c) {
            const e2efigures::Fields result = e2efigures::ResultFields(
                sharedvideo::TextLinesOf(folder + L"\\client-" + name + L"-" + std::to_wstring(c) + L".out"));
            const auto frames = result.find("frames");
            if (frames == result.end() || frames->second.empty()) {
                std::fprintf(stderr, "bench: client %d of %d (%s) gave no result\n", c, run.clients, run.label.c_str());
                continue;
            }
            rows.push_back(e2efigures::ClientRow({run.label, run.clients, c}, result, cold, load));
        }
    }
    return rows;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: e2e_figures FOLDER LABEL CLIENTS [LABEL CLIENTS...]\n");
        return 2;
    }
    const std::wstring folder = argv[1];
    std::vector<e2efigures::Client> runs;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::wstring label = argv[i];
        runs.push_back(
            {std::string(label.begin(), label.end()), static_cast<int>(std::wcstol(argv[i + 1], nullptr, 10))});
    }
    const std::vector<std::string> rows = ClientRows(folder, runs);
    if (!sharedvideo::WriteTextLines(folder + L"\\e2e.csv", rows, "e2e_figures") ||
        !sharedvideo::WriteTextLines(folder + L"\\e2e-summary.csv", e2efigures::Summary(rows), "e2e_figures"))
        return 2;
    return 0;
}
