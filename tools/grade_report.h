#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/run_report.h"

// One graded run: a submission on a case.
struct GradedRun {
    std::string submission;  // as given on the command line, without a trailing slash
    std::string case_name;
    bool passed = false;
    double points = 0;
    double max_points = 0;
    RunReport report;
    std::string failure;  // the pass conditions it missed; "" when it passed
};

// The results of a grade (or of a shard of one): the suite's cases and the
// submissions in their order, and the runs made, in any order.
struct GradeBook {
    std::string suite;
    struct Case {
        std::string name;
        double points = 0;
    };
    std::vector<Case> cases;
    std::vector<std::string> submissions;
    std::vector<GradedRun> runs;
};

// The book as one JSON document: suite, cases, submissions, runs.
nlohmann::ordered_json grade_json(const GradeBook& book);

// Reads a document written by grade_json; false with error set when it is
// not one.
bool grade_from_json(const nlohmann::json& in, GradeBook& book, std::string& error);

// Joins the books of the shards of one grade into out: they must share
// suite, cases and submissions, and no run may appear twice. False with
// error set otherwise.
bool grade_merge(const std::vector<GradeBook>& parts, GradeBook& out, std::string& error);

// Sorts the runs by submission, then case, in the book's order.
void grade_sort(GradeBook& book);

// The table for standard output: a row per submission, a column per case,
// the points, and a last line "N passed, N failed".
std::string grade_table(const GradeBook& book);

// Gradescope's results.json for the book's one submission.
nlohmann::ordered_json grade_gradescope(const GradeBook& book);

// JUnit XML: a testsuite per submission, a testcase per case.
std::string grade_junit(const GradeBook& book);

// CSV for a gradebook: a row per submission, the points per case and the total.
std::string grade_csv(const GradeBook& book);

// 0 when every run passed, 1 when any failed.
int grade_status(const GradeBook& book);
