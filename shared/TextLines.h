// The text files our tools read (frame logs, CSV figures, a program's output
// as wine-run kept it): whole lines without their line ends, and a CSV line's
// fields. Header-only, without windows.h.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace sharedvideo {

// The file's lines, LF or CR LF ended; a last line without an end counts.
// False when the file cannot be opened.
inline bool ReadTextLines(const wchar_t* path, std::vector<std::string>& lines)
{
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return false;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty())
        lines.push_back(line);
    std::fclose(file);
    return true;
}

// A CSV line's fields as they stand (no quoting in our files); a line ending
// in a comma has an empty last field.
inline std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    if (!line.empty() && line.back() == ',')
        fields.emplace_back();
    return fields;
}

} // namespace sharedvideo
