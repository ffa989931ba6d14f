#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/process.h"

// A run's private place, and how its program starts there: a fresh
// writable copy of the submission (or of its build) that goes with the run,
// a home and a temporary folder of its own, a fixed environment, and the
// sandbox around it all when the grade has one.

// Where the places of a grade's runs and builds are made, and how.
struct PlaceSettings {
    std::string scratch;  // the grade's private folder
    std::string bwrap;    // the sandbox's program; "" for none
    std::string helper;   // the exec helper, shown inside the sandbox
    int64_t user = -1;    // the sandbox's user and group (sandbox_user)
    int64_t group = -1;
    bool in_place = false;   // run in the submission's own folder, read-only in the sandbox, as given
    uint64_t tmp_bytes = 0;  // the size of the sandbox's /tmp and /dev/shm
    // What the environment has beyond the fixed part: NAME (the grader's
    // value, when it has one) or NAME=VALUE, later ones first.
    std::vector<std::string> env;
};

// One run's or build's place.
struct RunPlace {
    std::string folder;     // its own folder in the scratch folder, removed with it; "" for none
    std::string work;       // the working directory: the copy, or in place the submission's folder
    std::string only_file;  // in place, a submission given as a program file: the file
    std::string home;       // HOME and TMPDIR outside the sandbox
    std::string tmp;
};

// Makes the place name in settings.scratch: a copy of source (only its
// only_file when that is not "") owned by the user the sandbox runs as, an
// empty folder when source is "", or with in_place source itself. False
// with error set (and nothing left).
bool place_make(const PlaceSettings& settings, const std::string& name, const std::string& source,
                const std::string& only_file, RunPlace& place, std::string& error);

// Removes the place's folder with everything the run left there.
void place_remove(RunPlace& place);

// The environment of a program in the place, and nothing else: PATH
// /usr/local/bin:/usr/bin:/bin, HOME and TMPDIR the place's own (/tmp in
// the sandbox), LANG C.UTF-8, TERM dumb, SCUTTEL_SEED seed when not "",
// with a memory bound JAVA_TOOL_OPTIONS place_java_options(memory_mb), then
// the settings' additions over them.
std::vector<std::string> place_environment(const PlaceSettings& settings, const RunPlace& place,
                                           const std::string& seed, uint64_t memory_mb = 0);

// The JVM cannot see the run's cgroup from the sandbox, nor a limit per
// process at all, and would size its heap for the whole machine: told the
// bound, it sizes the heap for it ("-XX:MaxRAM=256m").
std::string place_java_options(uint64_t memory_mb);

// The line the JVM writes first on its standard error when it takes
// place_java_options(memory_mb), which the grader leaves out of what it
// keeps: it is the grader's, not the student's.
std::string place_java_notice(uint64_t memory_mb);

// How argv (its first word a program in the place when it has a slash, a
// command on the environment's PATH when not) starts in the place: the
// program and arguments for run_start or process_start, and the options
// (working directory, environment alone, the sandbox's user, the inner
// part's report) beyond those already in options; inside the limits the
// sandbox's inner part sets. False with error set when the program is not
// there to run.
bool place_command(const PlaceSettings& settings, const RunPlace& place, const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, const InsideLimits& inside, std::string& program,
                   std::vector<std::string>& arguments, ProcessOptions& options, std::string& error);
