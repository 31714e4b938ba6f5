// The end-to-end benchmark's figures as tables: a client's row from its
// RESULT line and the summary over a run's clients, in the CSV format the
// README's tables and the plot read (rows checked against the format the
// benchmark has always printed).
#include "bench/e2e/E2eFigures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2efigures::Client;
using e2efigures::Fields;

// The row keeps two decimals of the ages, so 5.088 becomes 5.09 and 10.692 becomes 10.69. Here
// age_p99_ms stands after age_max_ms, but in the row it comes before it: fields are found by key,
// not by place.
const char kChecking[] =
    "RESULT frames=251 fps=25.052 pattern=251 advanced=251 repeated=0 skipped=0 stale=0 torn=0 fallback=0 other=0 "
    "first=57 last=307 age_mean_ms=2.429 age_p50_ms=1.950 age_p95_ms=5.088 age_max_ms=20.030 cpu_ms_per_frame=0.8800 "
    "memcpy_ms=0.1050 width=1920 height=1080 subtype=YUY2 age_p99_ms=10.692 receive_only=0 unchecked=0 time_skipped=0";
// Here skipped is 0 and time_skipped is 51, so the 8.402 in the expected row can only come from
// time_skipped: 51 of 556 + 51 = 607 frames.
const char kReceiveOnly[] =
    "RESULT frames=556 fps=56.119 pattern=0 advanced=0 repeated=0 skipped=0 stale=0 torn=0 fallback=0 other=0 first=0 "
    "last=0 age_mean_ms=0.000 age_p50_ms=0.000 age_p95_ms=0.000 age_max_ms=0.000 cpu_ms_per_frame=0.5045 "
    "memcpy_ms=0.1040 width=1920 height=1080 subtype=YUY2 age_p99_ms=0.000 receive_only=1 unchecked=556 "
    "time_skipped=51";
// 3 torn and 6 repeated of 200 frames give 1.500 and 3.000 percent; 10 skipped beside 190 advanced
// give 5.000.
const char kLossy[] = "RESULT frames=200 fps=24.5 advanced=190 repeated=6 skipped=10 torn=3 age_mean_ms=3 "
                      "age_p50_ms=2.25 age_p95_ms=9 age_p99_ms=12.345 age_max_ms=40 cpu_ms_per_frame=1.2 "
                      "memcpy_ms=0.1 receive_only=0";

TEST(E2eFigures, ResultFields)
{
    // The two RESULT lines share only the key frames, so the test shows both that a later value
    // wins and that keys of the earlier line survive. A skipped of 2 beside a time_skipped of 7
    // shows that keys match as whole words.
    const Fields fields = e2efigures::ResultFields(
        {"memcpy of 4147200 bytes: 0.105 ms", "RESULT frames=10 skipped=2 time_skipped=7", "RESULT frames=12 x="});
    EXPECT_EQ(fields.at("frames"), "12") << "the last RESULT line's value";
    EXPECT_EQ(fields.at("skipped"), "2");
    EXPECT_EQ(fields.at("time_skipped"), "7");
    EXPECT_EQ(fields.at("x"), "");
    EXPECT_EQ(fields.count("memcpy"), 0u) << "only RESULT lines";
}

TEST(E2eFigures, ClientRow)
{
    struct Case
    {
        const char* what;
        Client client;
        const char* result;
        // The cold memcpy time and the load are passed as text and reach the row unchanged, "0.4"
        // as 0.4; only the quotient beside the cold time is worked out, 1.2 / 0.4 = 3.00.
        const char* cold;
        const char* load;
        std::string row;
    };
    // After the ages come the torn, repeated and skipped percentages, the CPU and memcpy times per
    // frame and their quotient, 0.8800 / 0.1050 = 8.38. With no frames, torn and repeated are 0 of
    // 0 and the row expects the text -nan, while skipped stays 0.000. A memcpy time of zero leaves
    // its quotient empty, and keys missing from the line count as zero.
    const Case cases[] = {
        {"a checking client",
         {"25", 4, 1},
         kChecking,
         "0.2000",
         "7.97",
         "25,4,1,251,25.052,2.43,1.95,5.09,10.69,20.03,0.000,0.000,0.000,0.8800,0.1050,8.38,0.2000,4.40,7.97"},
        {"a receive-only client: skips from the sample times, no age",
         {"60-ro", 16, 3},
         kReceiveOnly,
         "0.2000",
         "10.79",
         "60-ro,16,3,556,56.119,,,,,,,,8.402,0.5045,0.1040,4.85,0.2000,2.52,10.79"},
        {"torn, repeated and skipped shares",
         {"legacy", 1, 1},
         kLossy,
         "0.4",
         "3.5",
         "legacy,1,1,200,24.500,3.00,2.25,9.00,12.35,40.00,1.500,3.000,5.000,1.2000,0.1000,12.00,0.4,3.00,3.5"},
        {"no cold memcpy, no load: their columns empty",
         {"25", 1, 1},
         kChecking,
         "",
         "",
         "25,1,1,251,25.052,2.43,1.95,5.09,10.69,20.03,0.000,0.000,0.000,0.8800,0.1050,8.38,,,"},
        {"a checking client without frames: no shares",
         {"25", 1, 1},
         "RESULT frames=0 fps=0",
         "0.2",
         "1",
         "25,1,1,0,0.000,0.00,0.00,0.00,0.00,0.00,-nan,-nan,0.000,0.0000,0.0000,,0.2,0.00,1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(e2efigures::ClientRow(c.client, e2efigures::ResultFields({c.result}), c.cold, c.load), c.row)
            << c.what;
}

TEST(E2eFigures, Summary)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> rows; // e2e.csv without its header
        std::vector<std::string> summary;
    };
    // In the first case the median ages average (1.95 + 2.12 + 1.81 + 2.10) / 4 = 1.995, printed
    // as 2.0, while the rate beside the mean is the lowest, 25.026, and the maximum age is the
    // highest, 34.57. The third column is the nominal rate from the label, 60 for "60-mf-ro". The
    // client count is the rows' own column, so two rows of a run of 4 still print 4. Without a
    // cold memcpy its column stays empty but the quotient after it prints 0.00.
    const Case cases[] = {
        {"means over a run's clients, the lowest rate, the oldest frame",
         {"25,4,1,251,25.052,2.43,1.95,5.09,10.69,20.03,0.000,0.000,0.000,0.8800,0.1050,8.38,0.2000,4.40,7.97",
          "25,4,2,251,25.043,2.55,2.12,5.07,12.87,19.24,0.000,0.000,0.000,0.8800,0.1020,8.63,0.2000,4.40,7.97",
          "25,4,3,251,25.026,2.38,1.81,5.80,11.61,13.05,0.000,0.000,0.000,0.8000,0.1050,7.62,0.2000,4.00,7.97",
          "25,4,4,251,25.087,2.58,2.10,4.81,11.98,34.57,0.000,0.000,0.000,0.8800,0.1030,8.54,0.2000,4.40,7.97"},
         {"25,4,25,25.05,25.03,2.0,11.8,34.6,0.00,0.00,0.000,0.000,0.860,0.104,8.3,0.2000,4.30,7.97"}},
        {"receive-only rows leave age and torn empty; the worst skips",
         {"60-mf-ro,4,1,600,60.000,,,,,,,,0.000,0.6000,0.1000,6.00,0.2000,3.00,9.7",
          "60-mf-ro,4,2,590,59.800,,,,,,,,0.400,0.6400,0.1100,5.82,0.2000,3.20,9.7"},
         {"60-mf-ro,4,60,59.90,59.80,,,,,,0.200,0.400,0.620,0.105,5.9,0.2000,3.10,9.7"}},
        {"each label and client count a line, in the order first seen; legacy runs at 25",
         {"legacy,16,1,100,24.9,41.80,41.80,42.00,42.80,50.00,1.000,0.800,0.500,0.8000,0.1000,8.00,,,",
          "30,1,1,300,30.3,1.00,1.00,2.00,3.00,4.00,0.000,0.000,0.000,0.7000,0.1000,7.00,,,",
          "legacy,16,2,100,24.7,42.20,42.20,43.00,44.80,60.00,0.000,0.000,1.500,0.8000,0.1000,8.00,,,"},
         {"legacy,16,25,24.80,24.70,42.0,43.8,60.0,0.50,0.40,1.000,1.500,0.800,0.100,8.0,,0.00,",
          "30,1,30,30.30,30.30,1.0,3.0,4.0,0.00,0.00,0.000,0.000,0.700,0.100,7.0,,0.00,"}},
    };
    // Both tables get their header here, so the cases list data rows only, and a changed header
    // constant needs no change in them.
    for (const Case& c : cases) {
        std::vector<std::string> csv{e2efigures::kClientHeader};
        csv.insert(csv.end(), c.rows.begin(), c.rows.end());
        std::vector<std::string> expected{e2efigures::kSummaryHeader};
        expected.insert(expected.end(), c.summary.begin(), c.summary.end());
        EXPECT_EQ(e2efigures::Summary(csv), expected) << c.what;
    }
}

} // namespace
