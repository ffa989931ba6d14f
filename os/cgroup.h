#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Cgroups for the runs of a program: each run in a cgroup of its own, with
// the memory and the processes of all its processes together bounded and
// their CPU time counted, where this machine lets the program make one:
// cgroup v2 in a subtree the program may write (as root, or delegated to
// its user), otherwise cgroup v1 (as root). Any thread; no state of its own
// beyond the records.

// The folder where a program's run cgroups are made, one per controller's
// hierarchy (v2: the same folder for all). version is 0 when there is none.
struct CgroupHome {
    int version = 0;     // 1 or 2; 0: none could be made
    std::string memory;  // the folders of the memory, pids and cpu (v1: cpuacct) controllers
    std::string pids;
    std::string cpu;  // "" where CPU time cannot be counted (v1 without cpuacct)
};

// Makes the folder "PREFIX-PID" (PID this process's) for the run cgroups,
// under the nearest cgroup at or above this process's own whose children
// get the memory and pids controllers and where it may make one (v2), or
// beside this process's own cgroups (v1). Folders "PREFIX-N" left by a
// process N that is gone are removed on the way. Returns true, or false
// with home.version 0 and the reason in why.
bool cgroup_home_make(const std::string& prefix, CgroupHome& home, std::string& why);

// Removes the home folder with any run cgroup left in it (and kills what
// is still in them). Safe on a home that was never made.
void cgroup_home_remove(CgroupHome& home);

// What a run's cgroup bounds; 0 for no bound.
struct CgroupLimits {
    uint64_t memory_bytes = 0;  // of all its processes together, without swap
    uint64_t processes = 0;     // processes and threads at once
};

// One run's cgroup.
struct Cgroup {
    int version = 0;  // 0: none
    std::string memory, pids, cpu;
};

// Makes the cgroup name in home with limits. Returns true, or false with
// why (nothing is left made).
bool cgroup_make(const CgroupHome& home, const std::string& name, const CgroupLimits& limits, Cgroup& cgroup,
                 std::string& why);

// The cgroup.procs files a process writes to join cgroup (for
// ProcessOptions::cgroups); empty for none.
std::vector<std::string> cgroup_procs_files(const Cgroup& cgroup);

// What the processes of a cgroup have done so far.
struct CgroupUsage {
    uint64_t cpu_us = 0;         // CPU time of them all, in microseconds (0 where not counted)
    uint64_t oom_kills = 0;      // processes the memory bound killed
    uint64_t refused_forks = 0;  // new processes or threads the processes bound refused
};

// Reads the cgroup's counters; zeros for what cannot be read.
CgroupUsage cgroup_usage(const Cgroup& cgroup);

// True when no process is left in the cgroup (it may take another run).
bool cgroup_empty(const Cgroup& cgroup);

// Kills every process still in the cgroup and removes it. Returns false
// when it could not be removed (a process that will not die).
bool cgroup_remove(Cgroup& cgroup);
