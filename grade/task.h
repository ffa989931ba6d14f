#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "grade/suite.h"
#include "link/run.h"

// A suite as a learner works on it, a task: the cases a learner sees, and
// what a run of one of them reached against its pass rule, judged exactly
// as scuttel grade judges it.

// The indices into suite.cases of the cases a learner sees, in the suite's
// order: every case but the hidden ones.
std::vector<size_t> task_visible_cases(const Suite& suite);

// What one run of a case reached.
struct TaskResult {
    std::string end;  // "done", "error", "timeout" or "limit"
    RunResult result;
    std::vector<PassCheck> checks;  // every condition of the case's rule
    bool passed = false;
    double points = 0;  // the case's points when it passed, else 0
};

// Judges a run of c that ended so.
TaskResult task_grade(const SuiteCase& c, const std::string& end, const RunResult& result);

// The end of a run of the engine as a suite names it: "done", "error",
// "limit"; "" for a run that was stopped (it is judged by nothing).
std::string task_end(RunOutcome outcome);

// The results of a task's cases as one text to remember, a line per case:
// its name, end and the four counters, separated by tabs (a case's name
// holds no control character).
std::string task_results_text(const std::map<std::string, TaskResult>& results);

// Reads such a text back for suite: each line whose case the suite still
// has is judged again by that case's rule, as it stands now. Lines that do
// not read, or name no case of the suite, are left out.
std::map<std::string, TaskResult> task_results_read(const Suite& suite, const std::string& text);
