#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "grade/suite.h"
#include "grade/task.h"
#include "link/run.h"

// The task a window works on, without the window: a suite read from its
// file, the case chosen, what the last run of each case reached, the hints
// shown so far, and a Check All going through the cases. Only the cases a
// learner sees are ever chosen or run: positions here count those.

// Where the task stands while one of its cases runs.
struct TaskRun {
    bool active = false;
    size_t position = 0;      // the case running, among the visible cases
    bool checking = false;    // part of a Check All
    int64_t deadline_ms = 0;  // run_clock_ms() past which it is stopped; 0 for none
    bool timed_out = false;   // stopped at the deadline
};

struct TaskSession {
    std::unique_ptr<Suite> suite;               // null while no task is open
    std::vector<size_t> visible;                // the indices into suite->cases a learner sees
    size_t chosen = 0;                          // the case chosen, among the visible cases
    std::map<std::string, TaskResult> results;  // the last run of each case, by its name
    size_t hints_shown = 0;                     // of suite->hints
    std::vector<size_t> check_queue;            // the cases a Check All has still to run
    size_t check_total = 0;                     // the cases of the Check All going, 0 for none
    TaskRun run;
};

// Reads the suite at path as the task, in place of the one open; on a
// fault keeps the open one and returns false with error (as scuttel grade
// words it). The first visible case is chosen; no results, no hints shown.
bool task_open(TaskSession& task, const std::string& path, std::string& error);

// The task's case at position among the visible ones; null without a task
// or past the end.
const SuiteCase* task_case(const TaskSession& task, size_t position);

// Chooses the visible case named name; false (nothing changes) when there is none.
bool task_choose_named(TaskSession& task, const std::string& name);

// Shows one hint more; returns false when all are shown.
bool task_next_hint(TaskSession& task);

// What a run of a case gets besides its maze: SCUTTEL_SEED as the grade
// sets it.
std::vector<std::string> task_environment(const SuiteCase& c);

// The working folder of a run of the controller argv, as the grade runs a
// submission from its own folder: the folder of its program, or for a
// command such as "python3 mine.py" of the first word after it that names a
// file; "" (the simulator's) when no word names one.
std::string task_working_directory(const std::vector<std::string>& argv);

// A run of the case at position begins: at most the suite's timeout when
// checking (an animated run is paced by its speed, so none), from now_ms.
void task_run_begins(TaskSession& task, size_t position, bool checking, int64_t now_ms);

// The run has ended so (or was stopped at its deadline: timed_out);
// judges it by its case's rule and keeps the result, or forgets nothing
// when the learner stopped it. Returns the result, null for a stopped run.
const TaskResult* task_run_ends(TaskSession& task, RunOutcome outcome, const RunResult& result);

// Check All: every visible case in the suite's order. task_check_next
// hands out the next one's position, false when none is left (the Check
// All is over then); task_check_stop ends it early.
void task_check_all(TaskSession& task);
bool task_check_next(TaskSession& task, size_t& position);
void task_check_stop(TaskSession& task);

// The points of the visible cases' results, and of all visible cases.
double task_points(const TaskSession& task);
double task_points_possible(const TaskSession& task);
