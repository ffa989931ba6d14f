#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grade/build.h"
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

// What reading a suite may do: open the maze and description files it
// names, make mazes of up to so many fields (a fuzzer asks for neither).
struct SuiteLimits {
    bool open_files = true;
    int64_t most_fields = MAZE_MAX_FIELDS;
};

// The most parts of a key or table name (a.b.c has 3), and the deepest
// nesting of arrays and inline tables, that a suite may have: far beyond
// any suite's, and far below what would overflow the TOML reader's stack.
constexpr int SUITE_PARTS_MOST = 16;

// The longest suite file read.
constexpr size_t SUITE_BYTES_MOST = size_t{16} << 20;

// A grading suite as read from its TOML file.
struct Suite {
    std::string path;
    SuiteLimits limits;
    std::string name;
    double timeout = 10;                       // seconds per run
    int64_t max_requests = 0;                  // 0 for no limit
    std::string hidden_visibility = "hidden";  // the visibility of a hidden case that names none
    // What the task asks, in Markdown, for whoever shows the suite to a
    // learner: given inline, or read from description_file (a path beside
    // the suite, as the suite gives it); "" for none. scuttel grade leaves
    // both out.
    std::string description;
    std::string description_file;
    std::vector<std::string> hints;  // Markdown, to be shown one at a time
    std::vector<SuiteCase> cases;
    // How a submission is run in its folder ("java -Xss8m -cp . Controller",
    // split into words as a shell would, without a shell); "" for its entry.
    std::string run;
    // What the controllers' environment has beyond the fixed one: NAME (the
    // grader's own value, if it has one) or NAME=VALUE.
    std::vector<std::string> env;
    double build_timeout = 60;  // seconds a submission's build may take
    SuiteBuild build;
};

// The longest description file read.
constexpr size_t SUITE_DESCRIPTION_MOST = size_t{1} << 20;

// Whether text is a name for env: NAME or NAME=VALUE, NAME of letters,
// digits and _ not starting with a digit, and not SCUTTEL_SEED (the case's
// own). False with a sentence in why.
bool suite_env_entry_ok(const std::string& text, std::string& why);

// Reads the suite file at path, with every maze it names or generates.
// Returns true, or false with error set to "FILE:LINE: key 'KEY': what is
// wrong" (or "FILE: ..." when no line applies) at the first fault: a TOML
// syntax error, an unknown key, a value of the wrong type or range, a maze
// that cannot be read, a case with both or neither of maze and generate.
// Before the TOML library sees the text, a key or table name of more than
// SUITE_PARTS_MOST parts, nesting deeper than that, and bytes that TOML
// allows only in strings and comments are refused, with their line.
bool suite_read(const std::string& path, Suite& suite, std::string& error);

// The same for the text of a suite, named path in messages; maze files are
// found beside path.
bool suite_read_text(const std::string& text, const std::string& path, Suite& suite, std::string& error,
                     const SuiteLimits& limits = SuiteLimits{});

struct RunResult;

// One condition of a pass rule, as a run met or missed it.
struct PassCheck {
    std::string name;      // "end", "score", "corn home" (also for all corn), "moves", "crashes"
    std::string measured;  // what the run reached: "41", "timeout"
    std::string wanted;    // "at least 40", "at most 0", "wanted done", "any end", "all 45"
    bool held = false;
    std::string missed;  // how a failure names it when it did not hold ("score -50 < 0")
};

// Every condition that rule sets, end first, then score, corn home, moves,
// crashes and all corn, each with what the run reached.
std::vector<PassCheck> pass_rule_checks(const PassRule& rule, const std::string& end, const RunResult& result,
                                        int64_t corn_available);

// One line for a learner: "corn home: 41, at least 40: yes".
std::string pass_check_text(const PassCheck& check);

// Whether a run with these counters and end passes rule; why lists the
// conditions it missed ("score -50 < 0"), "" when it passes.
bool pass_rule_holds(const PassRule& rule, const std::string& end, const RunResult& result, int64_t corn_available,
                     std::string& why);
