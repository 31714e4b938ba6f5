/*
 * Turns the key=value results of benchmark clients into CSV rows, and those rows into one summary
 * line per label and client count. The two steps meet only in text: the summary splits the
 * finished rows again and finds each figure by its column position, so the client header, the row
 * writer and the adding code must change together. Rows are first summed into groups, and means
 * and ratios are taken when a group's line is written. Nothing is kept between calls.
 */
#include "bench/e2e/E2eFigures.h"

#include "shared/TextLines.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2efigures {

// 19 columns. Add reads them by position, so a column put in the middle shifts its numbers.
const char kClientHeader[] =
    "writer,clients,client,frames,fps,age_mean_ms,age_p50_ms,age_p95_ms,age_p99_ms,age_max_ms,torn_pct,repeat_pct,"
    "skip_pct,cpu_ms_per_frame,memcpy_ms,cpu_to_memcpy,memcpy_cold_ms,cpu_to_cold,load1";
const char kSummaryHeader[] =
    "writer,clients,writer_fps,fps_mean,fps_min,age_p50_ms,age_p99_ms,age_max_ms,torn_pct,repeat_pct,skip_pct,"
    "skip_max_pct,cpu_ms_per_frame,memcpy_ms,cpu_to_memcpy,memcpy_cold_ms,cpu_to_cold,load1";

namespace {

// A figure as the earlier shell tools read it: its leading number, 0 when it
// has none (an absent or empty field).
double Number(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// A share in percent, "%.3f"; of nothing it is no number, written "-nan" as
// the CSV has always had it (the plot and the summary read it so).
std::string Percent(double part, double whole)
{
    return whole == 0 ? std::string("-nan") : sharedvideo::FormatText("%.3f", 100 * part / whole);
}

// An absent key counts as 0, the same as a field without a number.
double Get(const Fields& fields, const char* key)
{
    const auto found = fields.find(key);
    return found == fields.end() ? 0 : Number(found->second);
}

using sharedvideo::SplitCsv;

// Sums over one label and client count.
struct Group
{
    std::string label;
    std::string clients;
    int count = 0;
    // Most of these are sums, divided by count at the end; minFps, ageMax and skipMax are extremes
    // and are printed as they are.
    double fps = 0, minFps = 0, p50 = 0, p99 = 0, ageMax = 0, torn = 0, repeated = 0, skipped = 0, skipMax = 0, cpu = 0,
           copy = 0;
    std::string cold, load;
    bool receiveOnly = false;
};

void Add(Group& group, const std::vector<std::string>& row)
{
    // Columns count from 1 here, as in the header: at(5) is fps. The direct uses of row below
    // count from 0, so row[16] is column 17, memcpy_cold_ms.
    auto at = [&row](size_t column) { return Number(row[column - 1]); };
    const double fps = at(5);
    // The first row sets the minimum, since no rate would fall below the starting 0.
    if (group.count == 0 || fps < group.minFps)
        group.minFps = fps;
    ++group.count;
    group.fps += fps;
    group.p50 += at(7);
    group.p99 += at(9);
    if (at(10) > group.ageMax)
        group.ageMax = at(10);
    group.torn += at(11);
    group.repeated += at(12);
    group.skipped += at(13);
    if (at(13) > group.skipMax)
        group.skipMax = at(13);
    group.cpu += at(14);
    group.copy += at(15);
    // Cold memcpy and load belong to the whole run, so they are not summed; the last row's text is
    // kept as written.
    group.cold = row[16];
    group.load = row[18];
    // Column 6, age_mean_ms, is empty only in receive-only rows.
    group.receiveOnly = row[5].empty();
}

std::string SummaryLine(const Group& g)
{
    const double n = g.count;
    const int rate = g.label.rfind("legacy", 0) == 0 ? 25 : static_cast<int>(Number(g.label));
    // Four commas keep the five age, torn and repeat columns in place, all empty.
    std::string age = ",,,,";
    if (!g.receiveOnly)
        age = sharedvideo::FormatText("%.1f,%.1f,%.1f,%.2f,%.2f", g.p50 / n, g.p99 / n, g.ageMax, g.torn / n,
                                      g.repeated / n);
    const double cold = Number(g.cold);
    // The memcpy ratio divides the sums, not the clients' ratios: cpu 1 and 3 with copies 2 and 1
    // give 4 / 3 = 1.3, where the mean of ratios would be 1.75.
    return sharedvideo::FormatText("%s,%d,%d,%.2f,%.2f,%s,%.3f,%.3f,%.3f,%.3f,%.1f,%s,%.2f,%s", g.label.c_str(),
                                   static_cast<int>(Number(g.clients)), rate, g.fps / n, g.minFps, age.c_str(),
                                   g.skipped / n, g.skipMax, g.cpu / n, g.copy / n, g.copy > 0 ? g.cpu / g.copy : 0,
                                   g.cold.c_str(), cold > 0 ? g.cpu / n / cold : 0, g.load.c_str());
}

} // namespace

Fields ResultFields(const std::vector<std::string>& lines)
{
    return sharedvideo::ResultFieldsOf(lines);
}

std::string ClientRow(const Client& client, const Fields& result, const std::string& coldMs, const std::string& load)
{
    const double frames = Get(result, "frames"), fps = Get(result, "fps"), cpu = Get(result, "cpu_ms_per_frame"),
                 copy = Get(result, "memcpy_ms"), cold = Number(coldMs);
    // Without a positive divisor the ratio stays an empty field, not 0.
    const std::string ratio = copy > 0 ? sharedvideo::FormatText("%.2f", cpu / copy) : "";
    const std::string coldRatio = cold > 0 ? sharedvideo::FormatText("%.2f", cpu / cold) : "";
    const std::string head = sharedvideo::FormatText("%s,%d,%d,%d,%.3f,", client.label.c_str(), client.clients,
                                                     client.index, static_cast<int>(frames), fps);
    const std::string tail = sharedvideo::FormatText("%.4f,%.4f,%s,%s,%s,%s", cpu, copy, ratio.c_str(), coldMs.c_str(),
                                                     coldRatio.c_str(), load.c_str());
    if (Get(result, "receive_only") == 1) {
        const double timeSkipped = Get(result, "time_skipped");
        const double skipPct = frames + timeSkipped > 0 ? 100 * timeSkipped / (frames + timeSkipped) : 0;
        // Seven empty fields, columns 6 to 12, then the skip share in column 13. With 90 frames
        // and 10 skipped it is 10.000.
        return head + sharedvideo::FormatText(",,,,,,,%.3f,", skipPct) + tail;
    }
    const double advanced = Get(result, "advanced"), skipped = Get(result, "skipped");
    // Skips are measured against advanced + skipped, not frames: 95 advanced and 5 skipped give
    // 5.000. The torn and repeated shares are of frames.
    return head +
           sharedvideo::FormatText("%.2f,%.2f,%.2f,%.2f,%.2f,%s,%s,%.3f,", Get(result, "age_mean_ms"),
                                   Get(result, "age_p50_ms"), Get(result, "age_p95_ms"), Get(result, "age_p99_ms"),
                                   Get(result, "age_max_ms"), Percent(Get(result, "torn"), frames).c_str(),
                                   Percent(Get(result, "repeated"), frames).c_str(),
                                   advanced + skipped > 0 ? 100 * skipped / (advanced + skipped) : 0) +
           tail;
}

std::vector<std::string> Summary(const std::vector<std::string>& clientLines)
{
    std::vector<Group> groups;
    for (size_t i = 1; i < clientLines.size(); ++i) {
        if (clientLines[i].empty())
            continue;
        std::vector<std::string> row = SplitCsv(clientLines[i]);
        // Pads a short row with empty fields, so that Add can index up to row[18].
        row.resize(19);
        Group* group = nullptr;
        for (Group& g : groups)
            if (g.label == row[0] && g.clients == row[1])
                group = &g;
        if (!group) {
            groups.push_back({row[0], row[1]});
            // Taken anew for each row, because push_back may move the groups and leave older
            // pointers dangling.
            group = &groups.back();
        }
        Add(*group, row);
    }
    std::vector<std::string> lines{kSummaryHeader};
    for (const Group& g : groups)
        lines.push_back(SummaryLine(g));
    return lines;
}

} // namespace e2efigures
