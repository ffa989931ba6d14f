#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/process.h"

// The grader's sandbox: bubblewrap (bwrap) around each controller, in a
// user namespace of its own with no capabilities and no new privileges; as
// root the sandbox runs as the unprivileged user nobody. Inside: the system
// folders read-only, /proc, /dev, a private /tmp and /dev/shm, no network,
// the exec helper's inner part as its first process, and the submission at
// SANDBOX_FOLDER, its working directory; nothing else of the file system.

// Where the submission lies inside the sandbox.
constexpr const char* SANDBOX_FOLDER = "/submission";

// What a sandbox shows of a run.
struct SandboxView {
    std::string folder;      // the host folder shown at SANDBOX_FOLDER
    bool writable = false;   // read-write (a copy of the run's own) or read-only
    std::string only_file;   // shown alone: this file of folder (a program given as a file, in place); "" for all
    uint64_t tmp_bytes = 0;  // the size of /tmp and /dev/shm; 0 for the system's default
};

// bwrap on PATH, as the sandbox requires; "" when there is none.
std::string sandbox_find_bwrap();

// The user and group a sandbox runs as: nobody when this program runs as
// root, else -1 (this program's own). For one thread at a time (getpwnam).
void sandbox_user(int64_t& user, int64_t& group);

// The arguments after bwrap that run argv in the sandbox of view (argv[0]
// looked for on the PATH of the environment when it has no slash), with
// the inner part's limits. helper is the exec helper on the host.
std::vector<std::string> sandbox_command(const SandboxView& view, const std::string& helper, const InsideLimits& limits,
                                         const std::vector<std::string>& argv);

// Puts into options what every sandboxed start needs: the user and group
// (sandbox_user's), no new privileges, the inner part's report of its
// program's end.
void sandbox_options(ProcessOptions& options, int64_t user, int64_t group);

// Tries the sandbox once with /bin/true, as the runs will make it, with a
// folder of scratch (the grade's private folder) as its submission, so
// that a machine without user namespaces, or a scratch folder the
// sandbox's user cannot reach, fails the grade at once instead of failing
// every run. False with the reason in why when it cannot be made.
bool sandbox_works(const std::string& bwrap, ProcessReaper& reaper, const std::string& scratch, std::string& why);
