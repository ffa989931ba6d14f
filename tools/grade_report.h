#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/run_report.h"

// One graded run: a submission on a case.
struct GradedRun {
    std::string submission;  // the submission's name (see GradeBook::submissions)
    std::string case_name;
    bool passed = false;
    double points = 0;
    double max_points = 0;
    RunReport report;
    std::string failure;          // the pass conditions it missed; "" when it passed
    std::string stderr_excerpt;   // the first lines of the controller's standard error
    std::string requests_digest;  // a digest of every request it sent, to tell runs apart; "" unknown
    std::string picture;          // the PNG of its trail; "" when none was made
};

// The results of a grade (or of a shard of one): the suite's cases and the
// submissions in their order, and the runs made, in any order. A run that
// a submission and a case call for but that is not among the runs is
// missing (a shard that failed, or was not merged).
struct GradeBook {
    std::string suite;
    int64_t started_ms = 0;  // when the grade started, ms since 1970 (UTC); 0 unknown
    int64_t elapsed_ms = 0;  // its wall time; merged: from the first start to the last end
    std::string host;        // the machine it ran on; merged: each machine once, ", " between
    std::string shard;       // "K/N" for a part of a grade, "" for all of it
    // The limits the runs had, a line each ("memory: 256 MB for all of a
    // run's processes together, no swap (cgroup v2)"); merged: each line once.
    std::vector<std::string> bounds;
    struct Case {
        std::string name;
        double points = 0;
        bool hidden = false;                 // kept from the students
        std::string visibility = "visible";  // Gradescope's: visible, hidden, after_due_date, after_published
    };
    std::vector<Case> cases;
    // The submissions' names: each the name of its folder (of its program,
    // when a program was given), or as much of its path as tells it from
    // the others of the same name.
    std::vector<std::string> submissions;
    std::vector<GradedRun> runs;
};

// How many lines of a controller's standard error the outputs show.
constexpr size_t GRADE_STDERR_LINES = 20;

// The first GRADE_STDERR_LINES lines of text, each cut after 300 bytes,
// with a last line that says how many more there were.
std::string grade_stderr_excerpt(const std::string& text);

// The book as one JSON document: suite, started, host, elapsed_ms, shard,
// cases, submissions, runs and the missing runs.
nlohmann::ordered_json grade_json(const GradeBook& book);

// Reads a document written by grade_json (or by an older grade, without the
// fields it lacked); false with error set when it is not one.
bool grade_from_json(const nlohmann::json& in, GradeBook& book, std::string& error);

// Joins the books of the shards of one grade into out: they must share
// suite, cases and submissions, and no run may appear twice. False with
// error set otherwise. Runs no part has stay missing (grade_missing).
bool grade_merge(const std::vector<GradeBook>& parts, GradeBook& out, std::string& error);

// The runs of the book by submission and case, in the book's order: null
// where a run is missing (or, in a shard's book, belongs to another part).
std::vector<std::vector<const GradedRun*>> grade_grid(const GradeBook& book);

// The runs the book's submissions and cases call for that it does not hold,
// as (submission, case) in the book's order.
std::vector<std::pair<std::string, std::string>> grade_missing(const GradeBook& book);

// The missing runs as lines for standard error: a submission and its cases
// on each ("  bob: small, random").
std::string grade_missing_text(const GradeBook& book);

// Sorts the runs by submission, then case, in the book's order.
void grade_sort(GradeBook& book);

// What kind of failure a run's is, in one word for JUnit's type and the
// class report: "timeout", "crash", "exit", "protocol", "start", "limit",
// "memory-limit", "cpu-limit", or the first pass condition it missed
// ("end", "score_min", "crashes_max", ...); "" for a run that passed.
std::string grade_failure_kind(const GradedRun& run);

// Whether the run's failure is the run going wrong (a crash, a timeout, a
// protocol error: JUnit's error) rather than a pass condition it missed.
bool grade_failure_is_error(const GradedRun& run);

// The reason of a failed run in a few words, for a table: the first line of
// its reason, or the conditions it missed.
std::string grade_short_reason(const GradedRun& run);

// The table for standard output: a row per submission, a column per case,
// the points, a short reason for each failed run, and a last line
// "N passed, N failed" (", N missing" when runs are missing).
std::string grade_table(const GradeBook& book);

// Gradescope's results.json for the book's one submission.
nlohmann::ordered_json grade_gradescope(const GradeBook& book);

// JUnit XML: a testsuite per submission, a testcase per case.
std::string grade_junit(const GradeBook& book);

// CSV for a gradebook: a row per submission, the points per case and the
// total. For a spreadsheet (excel): a byte order mark first.
std::string grade_csv(const GradeBook& book, bool excel = false);

// 0 when every run passed, 1 when any failed or is missing.
int grade_status(const GradeBook& book);

// Points (or any number) as the outputs write them: "2", "0.5".
std::string grade_points_text(double points);

// A time as ISO 8601 UTC: "2026-12-22T08:05:17" and, with milliseconds,
// ".123"; "Z" after it when zone is true.
std::string grade_time_text(int64_t ms, bool milliseconds, bool zone);
