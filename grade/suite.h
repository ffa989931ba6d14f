#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "maze/maze.h"

// What a run must reach to pass; every condition that is set must hold.
struct PassRule {
    std::string end = "done";  // "done", "error", "timeout", "limit" or "any"
    bool has_score_min = false;
    int64_t score_min = 0;
    bool has_corn_collected_min = false;
    int64_t corn_collected_min = 0;
    bool has_moves_max = false;
    int64_t moves_max = 0;
    bool has_crashes_max = false;
    int64_t crashes_max = 0;
    bool all_corn = false;  // every grain of the maze delivered home
};

// One case of a suite: a maze (read from a file or generated), the seed the
// controller gets, its points and its pass rule.
struct SuiteCase {
    std::string name;
    std::shared_ptr<const Maze> maze;  // read or generated while the suite is read
    int64_t corn_available = 0;        // grains outside the home field before the run
    uint32_t seed = 0;                 // SCUTTEL_SEED of the controller
    double points = 1;
    PassRule pass;
    // A hidden case is the teacher's alone: its name, maze and output are
    // kept from students. Whatever shows a suite to a student (the window's
    // task panel) leaves it out; Gradescope is told visibility for it.
    bool hidden = false;
    // Gradescope's visibility of the case's test: "visible", or for a
    // hidden case "hidden", "after_due_date" or "after_published".
    std::string visibility = "visible";
};

// A grading suite as read from its TOML file.
struct Suite {
    std::string path;
    std::string name;
    double timeout = 10;                       // seconds per run
    int64_t max_requests = 0;                  // 0 for no limit
    std::string hidden_visibility = "hidden";  // the visibility of a hidden case that names none
    std::vector<SuiteCase> cases;
};

// Reads the suite file at path, with every maze it names or generates.
// Returns true, or false with error set to "FILE:LINE: key 'KEY': what is
// wrong" (or "FILE: ..." when no line applies) at the first fault: a TOML
// syntax error, an unknown key, a value of the wrong type or range, a maze
// that cannot be read, a case with both or neither of maze and generate.
bool suite_read(const std::string& path, Suite& suite, std::string& error);

// Whether a run with these counters and end passes rule; why lists the
// conditions it missed ("score -50 < 0"), "" when it passes.
struct RunResult;
bool pass_rule_holds(const PassRule& rule, const std::string& end, const RunResult& result, int64_t corn_available,
                     std::string& why);
