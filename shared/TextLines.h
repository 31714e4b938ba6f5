// The text files our tools read (frame logs, CSV figures, a program's output
// as wine-run kept it): whole lines without their line ends, and a CSV line's
// fields. Header-only, without windows.h.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace sharedvideo {

// The file's bytes as they are. False when the file cannot be opened.
inline bool ReadWholeFile(const wchar_t* path, std::string& bytes)
{
    FILE* file = _wfopen(path, L"rb");
    if (!file)
        return false;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, got);
    std::fclose(file);
    return true;
}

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

// The file's lines, or none when it cannot be read: a client's output that
// is missing counts as an empty one.
inline std::vector<std::string> TextLinesOf(const std::wstring& path)
{
    std::vector<std::string> lines;
    ReadTextLines(path.c_str(), lines);
    return lines;
}

// Plain LF lines (gnuplot, column and the shell read our CSV files). Says
// which file could not be written, as `program`, and returns false.
inline bool WriteTextLines(const std::wstring& path, const std::vector<std::string>& lines, const char* program)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file) {
        std::fprintf(stderr, "%s: cannot write %ls\n", program, path.c_str());
        return false;
    }
    for (const std::string& line : lines)
        std::fprintf(file, "%s\n", line.c_str());
    return std::fclose(file) == 0;
}

// printf into a string, for the lines of figures our tools print (up to
// 1023 characters).
inline std::string FormatText(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The key=value words of a program's "RESULT ..." lines (camgrab's and the
// test programs' one line for scripts); a key on a later line wins.
inline std::map<std::string, std::string> ResultFieldsOf(const std::vector<std::string>& lines)
{
    std::map<std::string, std::string> fields;
    for (const std::string& line : lines) {
        if (line.rfind("RESULT ", 0) != 0)
            continue;
        std::stringstream in(line.substr(7));
        std::string word;
        while (in >> word) {
            const size_t equals = word.find('=');
            if (equals != std::string::npos && equals > 0)
                fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return fields;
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
