#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "grade/suite.h"
#include "os/process.h"
#include "tools/grade_bounds.h"
#include "tools/grade_place.h"
#include "tools/grade_submission.h"

// How each submission of a grade is run, and its build, made once before
// its runs when the suite asks for one.

// How one submission is built and run.
struct SubmissionPlan {
    std::vector<std::string> run;  // the words of the command that runs it in its folder
    std::string run_text;          // the command as a line, for messages
    std::string rule;              // the language whose rule chose it; "" for none
    std::string build_command;     // run by sh in the submission's copy; "" for no build
};

// The plan of submission s under suite: with [build] one command for all,
// or the rule of the first language whose files s holds; the run a rule
// or [build] names, else the suite's run, else the entry (entry for a
// folder, the program itself for a program given as a file, which is never
// built).
SubmissionPlan grade_plan(const Suite& suite, const Submission& s, const std::string& entry);

// What a build gave.
struct SubmissionBuild {
    bool failed = false;
    std::string command;  // what ran
    std::string output;   // what it wrote, standard output and error together, the first 64 KB
    std::string why;      // how a failed build ended: "exited with status 1", "time limit: 60 s"
    int64_t elapsed_ms = 0;
    RunPlace place;  // the built copy, which each run copies; removed by place_remove
};

// Builds s by plan in a place named name of its own, as its runs will run:
// in the sandbox when the grade has one, with the fixed environment, the
// bounds of processes and file size (not of memory and CPU time, which are
// the controller's) and timeout seconds. Returns the build (failed when it
// ended otherwise than with status 0, or could not be made); stop ends it
// as a failure.
SubmissionBuild grade_build(const PlaceSettings& settings, const BoundsPlace& bounds, const SubmissionPlan& plan,
                            const Submission& s, const std::string& name, double timeout, const std::atomic<bool>& stop,
                            ProcessReaper& reaper);
