// The end-to-end benchmark's figures: each client's row of e2e.csv from its
// RESULT line, and e2e-summary.csv (one line per writer and client count)
// from those rows. The script runs the processes; these rules compute, so
// that they are tested as tables (tests/bench).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2efigures {

extern const char kClientHeader[];
extern const char kSummaryHeader[];

using Fields = std::map<std::string, std::string>;

// The fields of a program's "RESULT key=value ..." lines; a key found in
// several takes its last value.
Fields ResultFields(const std::vector<std::string>& lines);

// Which run a client belonged to: its label ("25", "60-mf-ro", "legacy"),
// the run's client count and the client's number in it (from 1).
struct Client
{
    std::string label;
    int clients = 0;
    int index = 0;
};

// The client's row of e2e.csv (without the line end), with the run's cold
// memcpy and load as given. A checking client without frames has no shares
// of them (not a number). A receive-only client has no age or torn figures (left empty) and its skips
// come from the sample times.
std::string ClientRow(const Client& client, const Fields& result, const std::string& coldMs, const std::string& load);

// e2e-summary.csv's lines, header first, from e2e.csv's (header first): per
// label and client count in the order first seen, the means over its clients,
// the minimum rate, the oldest frame and the worst skips. A label's number is
// its writer's rate ("60-mf-ro" reads as 60, "legacy" as 25).
std::vector<std::string> Summary(const std::vector<std::string>& clientLines);

} // namespace e2efigures
