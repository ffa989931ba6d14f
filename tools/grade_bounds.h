#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "os/cgroup.h"
#include "os/process.h"

// The bounds of each run of a grade, as judge sandboxes have them: the
// memory, the CPU time and the processes of all its processes together (in
// a cgroup of the run's own, where the machine lets one be made; else per
// process), and the size of every file it writes.

// The bounds as given; 0 for none.
struct GradeBounds {
    uint64_t memory_mb = 0;
    uint64_t cpu_seconds = 0;
    uint64_t processes = 64;     // processes and threads at once
    uint64_t file_size_mb = 64;  // each file written; also the size of the sandbox's /tmp and /dev/shm
    bool told = false;           // given by the teacher (not only the defaults)
};

// The cgroups of runs that have ended, each empty and bounded as the next
// run needs: making and removing one for every run costs more than the run
// of a controller that ends at once.
struct CgroupPool {
    struct Free {
        Cgroup cgroup;
        CgroupUsage usage;  // its counters as its last run left them
    };
    std::mutex mutex;
    std::vector<Free> free;  // under mutex
    size_t made = 0;         // under mutex: names them
};

// How the bounds hold on this machine.
struct BoundsPlace {
    GradeBounds bounds;
    bool sandbox = false;
    CgroupHome home;                                                    // version 0: no cgroup, limits per process
    std::shared_ptr<CgroupPool> pool = std::make_shared<CgroupPool>();  // the runs' cgroups to take again
    // Without a cgroup and a sandbox: the processes and threads this user
    // may have at once, all runs together (RLIMIT_NPROC); 0 for none.
    uint64_t user_processes = 0;
};

// Finds how bounds can hold, with or without the sandbox, for workers runs
// side by side: makes the folder of the runs' cgroups, or says once on
// standard error (when bounds were told) why none can be made and what
// holds instead. Returns the lines that name the limits in force,
// for the results ("memory: 256 MB for all of a run's processes together,
// no swap (cgroup v2 memory.max)").
std::vector<std::string> bounds_prepare(BoundsPlace& place, const GradeBounds& bounds, bool sandbox, size_t workers);

// Removes the folder of the runs' cgroups.
void bounds_finish(BoundsPlace& place);

// One run's share: its cgroup, when there is one.
struct RunBounds {
    Cgroup cgroup;
    CgroupUsage before;         // its counters when the run took it: the run's are those beyond
    uint64_t cpu_limit_us = 0;  // of the cgroup's processes together; 0 for none
    bool pooled = false;        // taken from the pool, and given back when it is left empty
    // No cgroup counts the forks refused: the run's standard error is
    // looked at instead, while it runs (a fork bomb that fills the limit of
    // its user starves the runs beside it until it ends).
    bool watch_forks = false;
};

// Gives a run a cgroup (one of the pool's when reuse, else a new one named
// name) and puts the limits of place into options. False with why when the
// cgroup could not be made (the run must not go unbounded).
bool bounds_start(const BoundsPlace& place, const std::string& name, ProcessOptions& options, RunBounds& run,
                  std::string& why, bool reuse = false);

// What a sandbox without a cgroup limits from inside: the processes of the
// inner part's user (RLIMIT_NPROC there, the inner part counted) and the
// controller's data (the limit per process, set inside on it alone); zeros
// with a cgroup or without the sandbox.
InsideLimits bounds_inside(const BoundsPlace& place);

// The bound a run's cgroup tells it has hit so far: "memory", "cpu",
// "processes", or "" for none; without a cgroup "processes" when errors,
// its standard error so far, tells of a fork the limit refused. Any thread.
std::string bounds_hit(const RunBounds& run, const std::string& errors = "");

// After the run: the bound that ended it, from its cgroup's counters, how
// its controller ended (a report's controller_exit, "signal 25 (SIGXFSZ)")
// and, for the limits per process, its standard error (an allocation that
// failed); "" for none. Gives the run's cgroup back to the pool, or
// removes it.
std::string bounds_end(const BoundsPlace& place, RunBounds& run, const std::string& controller_exit,
                       const std::string& errors);

// The reason of a run that hit bound, in plain words: a first line that
// names it ("memory limit"), then what it was.
std::string bounds_reason(const BoundsPlace& place, const std::string& bound);
