#pragma once

#include <string>
#include <vector>

// How the submissions of a suite are built and run: one command for all,
// or a rule per language chosen by the files a submission holds.

// A language's rule: the files that call for it, the command that builds a
// submission (run by sh in the submission's copy; "" for none) and the
// command that runs it there (split into words as a shell would, without
// a shell).
struct BuildRule {
    std::string language;  // "c", "cpp", "java", "python", "node"
    std::string pattern;   // "*.c" (any file of that extension) or a file name ("controller.py")
    std::string command;
    std::string run;
};

// The [build] table of a suite.
struct SuiteBuild {
    bool on = false;               // the suite has [build]: submissions are built
    std::string command;           // [build] command for every submission; "" for the languages' rules
    std::string run;               // [build] run after that command; "" for the suite's run, or the entry
    std::vector<BuildRule> rules;  // the languages' rules, in the order they are tried, as the suite changed them
};

// The languages' rules as they stand without a suite's changes, in the
// order they are tried:
//   c       *.c          cc -O2 -o controller *.c -lm         ./controller
//   cpp     *.cpp        c++ -O2 -o controller *.cpp -lm      ./controller
//   java    *.java       javac *.java                         java -cp . Controller
//   python  controller.py                                     python3 controller.py
//   node    controller.js                                     node controller.js
std::vector<BuildRule> build_default_rules();

// The first rule of rules whose files the folder holds (its top level
// only); null when none does.
const BuildRule* build_rule_for(const std::vector<BuildRule>& rules, const std::string& folder);
