/*
 * Turns lines of CSV and printed text into plain records and values. The parsers keep no state and
 * do not depend on each other; lines without the expected mark are passed over, and text that is
 * no number reads as 0. Only ParseFrameLog reports an error, because without its required columns
 * the fields cannot be told apart.
 */
#include "tools/verdict/Records.h"

#include "shared/TextLines.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace verdict {

namespace {

using sharedvideo::SplitCsv;

// Numbers as the shell's tools read them: a field that is no number is 0.
int64_t Integer(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

std::vector<FrameRecord> ParseFrameLog(const std::vector<std::string>& lines, std::string& error)
{
    error.clear();
    if (lines.empty()) {
        error = "the log has no header line";
        return {};
    }
    const std::vector<std::string> header = SplitCsv(lines.front());
    std::map<std::string, size_t> column;
    // Maps each name to its position, so columns may come in any order; of two columns with the
    // same name the later one counts.
    for (size_t i = 0; i < header.size(); ++i)
        column[header[i]] = i;
    // This has to come before the lookups below: operator[] would add a missing name with position
    // 0 and read the wrong field.
    for (const char* name : {"arrival_us", "kind", "number", "digest"}) {
        if (!column.count(name)) {
            error = std::string("the log has no column ") + name;
            return {};
        }
    }
    const size_t arrival = column["arrival_us"], kind = column["kind"], number = column["number"],
                 digest = column["digest"];
    // Uses find so that nothing is added to the map; npos marks a column the log does not have.
    const auto optional = [&column](const char* name) {
        const auto found = column.find(name);
        return found == column.end() ? std::string::npos : found->second;
    };
    const size_t written = optional("written_us"), system = optional("system_us");
    std::vector<FrameRecord> frames;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty())
            continue;
        std::vector<std::string> fields = SplitCsv(lines[i]);
        // A short line is filled up with empty fields, so every column position stays in range.
        // With four columns, "5,1" gives two empty fields at the end.
        fields.resize(header.size());
        FrameRecord frame;
        frame.arrivalUs = Integer(fields[arrival]);
        frame.kind = static_cast<int>(Integer(fields[kind]));
        // Parsed as unsigned, since the upper half of the 64-bit range would not fit through
        // Integer.
        frame.number = static_cast<uint64_t>(std::strtoull(fields[number].c_str(), nullptr, 10));
        frame.digest = fields[digest];
        // An empty field keeps the default -1, which means no stamp; Integer would turn it into a
        // stamp of 0.
        if (written != std::string::npos && !fields[written].empty())
            frame.writtenUs = Integer(fields[written]);
        if (system != std::string::npos)
            frame.systemUs = Integer(fields[system]);
        frames.push_back(frame);
    }
    return frames;
}

std::vector<Figures> ParseFigures(const std::vector<std::string>& lines)
{
    std::vector<Figures> all;
    for (const std::string& line : lines) {
        // rfind with position 0 tests only the start of the line. The mark is 8 characters long,
        // hence the substr below.
        if (line.rfind("figures:", 0) != 0)
            continue;
        std::map<std::string, std::string> values;
        std::stringstream in(line.substr(8));
        std::string word;
        while (in >> word) {
            const size_t equals = word.find('=');
            if (equals != std::string::npos)
                values[word.substr(0, equals)] = word.substr(equals + 1);
        }
        Figures f;
        // A key the line lacks is created empty here and so reads as 0.
        f.atSeconds = std::strtod(values["t"].c_str(), nullptr);
        f.handles = Integer(values["handles"]);
        f.threads = Integer(values["threads"]);
        f.privateKb = Integer(values["private_kb"]);
        all.push_back(f);
    }
    return all;
}

std::vector<SlowWrite> ParseSlowWrites(const std::vector<std::string>& lines)
{
    std::vector<SlowWrite> writes;
    for (const std::string& line : lines) {
        if (line.rfind("slow write ", 0) != 0)
            continue;
        const size_t from = line.find(" from_us="), to = line.find(" to_us=");
        if (from == std::string::npos || to == std::string::npos)
            continue;
        // 9 and 7 are the lengths of the two marks, and parsing stops at the first character that
        // is no digit: "slow write 3 from_us=100 to_us=250" gives 100 and 250.
        writes.push_back({Integer(line.substr(from + 9)), Integer(line.substr(to + 7))});
    }
    return writes;
}

bool LastMomentUs(const std::vector<std::string>& lines, int64_t& momentUs)
{
    static const std::string kKey = "at_us=";
    bool found = false;
    for (const std::string& line : lines) {
        // The last mark within a line counts, and a later line overwrites an earlier one. Without
        // a match `momentUs` stays untouched.
        const size_t at = line.rfind(kKey);
        if (at == std::string::npos)
            continue;
        momentUs = Integer(line.substr(at + kKey.size()));
        found = true;
    }
    return found;
}

std::string ResultField(const std::vector<std::string>& lines, const std::string& key)
{
    const auto fields = sharedvideo::ResultFieldsOf(lines);
    const auto found = fields.find(key);
    return found == fields.end() ? std::string() : found->second;
}

std::set<int> ListedChannels(const std::vector<std::string>& lines)
{
    static const std::string kName = "Velt Virtual camera ";
    std::set<int> channels;
    for (const std::string& line : lines) {
        const size_t digit = kName.size();
        // The size test covers both characters read after the name. Requiring the tab right after
        // one digit keeps "12" from being taken for channel 1.
        if (line.rfind(kName, 0) == 0 && line.size() > digit + 1 && line[digit] >= '0' && line[digit] <= '9' &&
            line[digit + 1] == '\t')
            channels.insert(line[digit] - '0');
    }
    return channels;
}

} // namespace verdict
