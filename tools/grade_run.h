#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "grade/suite.h"
#include "link/recording.h"
#include "maze/maze.h"
#include "os/process.h"
#include "tools/grade_bounds.h"
#include "tools/grade_report.h"
#include "tools/grade_submission.h"
#include "tools/run_report.h"

// One run of a case as the grader starts it.
struct CaseRun {
    const Maze* maze = nullptr;          // copied: the run changes its own maze
    std::string controller;              // the program to start (bwrap under the sandbox)
    std::vector<std::string> arguments;  // after the program
    std::string entry;                   // the submission's program, for messages
    ProcessOptions options;
    double timeout = 0;                    // seconds; 0 for none
    int64_t max_requests = 0;              // 0 for none
    size_t stderr_limit = 64 * 1024;       // bytes of standard error kept
    std::string stderr_skip;               // left out of its standard error where that begins with it
    std::FILE* trace = nullptr;            // receives the trace when not null
    uint64_t trace_limit = 0;              // the most bytes of it; 0 for no limit
    RecordingWriter* recording = nullptr;  // records the run when not null (opened)
    const RunBounds* bounds = nullptr;     // its cgroup, watched for the bounds it hits; null for none
};

// What one run gave.
struct CaseOutcome {
    RunReport report;
    std::string stderr_kept;       // the first stderr_limit bytes of its standard error
    uint64_t stderr_dropped = 0;   // bytes beyond them
    uint64_t trace_dropped = 0;    // bytes of trace lines beyond its limit
    uint64_t requests_digest = 0;  // FNV-1a of every request received, each with its line end
    bool interrupted = false;      // stopped because the grade itself was interrupted
};

// Runs one case to its end: done, an error, the timeout, the request limit,
// a bound its cgroup tells it hit (end "bound"; the caller names it), or
// stop becoming true (the grade is interrupted, the outcome is marked so).
// Safe to call from many threads at once; every process the run started is
// gone when it returns.
CaseOutcome grade_run_case(const CaseRun& run, const std::atomic<bool>& stop);

// One run of a grade: a submission (its index) on a case (its index).
struct GradeJob {
    size_t submission;
    size_t case_index;
};

// What every run of a grade shares.
struct GradeRunSettings {
    double timeout = 0;        // seconds per run; 0 for none
    int64_t max_requests = 0;  // 0 for none
    GradeBounds bounds;
    size_t stderr_limit = 64 * 1024;
    std::string entry = "controller";  // the program of a folder, when the suite names no run
    std::string bwrap;                 // the sandbox's program; "" runs without the sandbox
    bool in_place = false;             // runs in the submissions' own folders, not in copies
    std::vector<std::string> env;      // the environment's additions (--env over the suite's env)
    std::string logs;                  // the folder of the logs and recordings; "" for none
    double log_limit_mb = 16;          // the most of a run's trace and of its recording, in MB; 0 for no limit
    std::string scratch;               // the grade's private folder (the runs' copies); removed at the end
    bool pictures = false;             // keep a picture of each run's trail
    size_t workers = 1;                // runs side by side
};

// What the runs of a grade gave.
struct GradeRuns {
    std::vector<GradedRun> runs;      // in the order of the jobs
    std::vector<std::string> bounds;  // the limits in force, a line each
};

// Builds the submissions that have jobs and the suite asks to build, once
// each, then makes every run of jobs in a fresh copy of its submission (or
// of its build), workers of them side by side, with a progress line on
// standard error when it is a terminal, and grades each by its case's pass
// rule; the runs of a submission whose build failed are graded "build
// failed" without running. SIGINT, SIGTERM and SIGHUP end every run in
// flight, and then the grade dies of the same signal: it does not return.
// A log that could not be written is named on standard error, and
// logs_failed (when given) set.
GradeRuns grade_run_all(const Suite& suite, const std::vector<Submission>& submissions,
                        const std::vector<GradeJob>& jobs, const GradeRunSettings& settings, ProcessReaper& reaper,
                        bool* logs_failed = nullptr);
