/*
 * Holds a run to bounds of memory, CPU time, processes and file size, and afterwards works out
 * which of them ended it. bounds_prepare settles once whether a cgroup or limits per process do
 * the work; the later functions branch on the result, place.home.version. Each run passes through
 * bounds_start before its process starts and bounds_end after it, and bounds_hit can look in
 * between. Runs side by side share the place's pool of cgroups, so its list and its counter are
 * touched under its mutex.
 */
#include "tools/grade_bounds.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A sandbox's own processes in the run's cgroup: bwrap outside, the exec
// helper's inner part inside.
constexpr uint64_t SANDBOX_PROCESSES = 2;

bool mentions(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (text.find(part) != std::string::npos)
            return true;
    return false;
}

// What shells and runtimes say of a fork or a thread the limit refused.
bool tells_of_refused_fork(const std::string& errors) {
    // One refusal in several wordings: the C library's text for EAGAIN, the Java runtime's, and
    // those of shells.
    return mentions(
        errors, {"Resource temporarily unavailable", "unable to create native thread", "Cannot fork", "fork: retry"});
}

std::string megabytes(uint64_t mb) { return std::to_string(mb) + " MB"; }

std::string seconds(uint64_t s) { return std::to_string(s) + " s"; }

// The processes and threads of this user now, as RLIMIT_NPROC counts them.
uint64_t user_tasks() {
    // Sums the thread counts and not the processes, since on Linux each thread takes a slot of
    // RLIMIT_NPROC.
    uint64_t tasks = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return 0;
    while (dirent* entry = readdir(proc)) {
        // Process folders have names that start with a digit. Entries such as "self" must be
        // skipped, or this process would be counted twice.
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        // A process can end between readdir and the open; its file then gives no lines, uid stays
        // -1 and nothing is added.
        long uid = -1;
        uint64_t threads = 0;
        for (std::string line; std::getline(status, line);) {
            // The line holds the real, effective, saved and filesystem uid in that order; strtol
            // stops after the first, the real one.
            if (line.rfind("Uid:", 0) == 0)
                uid = std::strtol(line.c_str() + 4, nullptr, 10);
            else if (line.rfind("Threads:", 0) == 0)
                threads = std::strtoull(line.c_str() + 8, nullptr, 10);
        }
        if (uid == static_cast<long>(getuid()))
            tasks += threads;
    }
    closedir(proc);
    return tasks;
}

}  // namespace

std::vector<std::string> bounds_prepare(BoundsPlace& place, const GradeBounds& bounds, bool sandbox, size_t workers) {
    place.bounds = bounds;
    place.sandbox = sandbox;
    std::string why;
    const bool wanted = bounds.memory_mb > 0 || bounds.cpu_seconds > 0 || bounds.processes > 0;
    // The file size needs no cgroup, so when it is the one bound given, no folder is made and the
    // run takes the path of limits per process.
    const bool cgroup = wanted && cgroup_home_make("scuttel-grade", place.home, why);
    const std::string kind = cgroup ? "cgroup v" + std::to_string(place.home.version) : "";
    std::vector<std::string> lines;
    if (bounds.memory_mb > 0) {
        lines.push_back("memory: " + megabytes(bounds.memory_mb) +
                        (cgroup ? " for all of a run's processes together, no swap (" + kind + ")"
                                : " of private memory for each process (RLIMIT_DATA)"));
    }
    // A cgroup home can lack the cpu controller, and home.cpu is then empty. The RLIMIT_CPU that
    // bounds_start sets in both cases is what holds then, and the line has to say so.
    if (bounds.cpu_seconds > 0) {
        lines.push_back("cpu: " + seconds(bounds.cpu_seconds) +
                        (cgroup && !place.home.cpu.empty()
                             ? " of CPU time for all of a run's processes together (" + kind + ")"
                             : " of CPU time for each process (RLIMIT_CPU)"));
    }
    // With 200 tasks of this user running, a bound of 64 and 4 workers, the user's limit becomes
    // 200 + 64 * 4 = 456. Zero workers count as one.
    if (bounds.processes > 0) {
        // Without either, only a limit of this user's processes is left: it
        // counts all of them, so it has room for those running now and for
        // every run side by side. A fork bomb cannot take the machine.
        if (!cgroup && !sandbox && geteuid() != 0)
            place.user_processes = user_tasks() + bounds.processes * std::max<size_t>(workers, 1);
        lines.push_back("processes: " + std::to_string(bounds.processes) +
                        (cgroup    ? " at once, threads included (" + kind + " pids.max)"
                         : sandbox ? " at once, threads included (RLIMIT_NPROC of the sandbox's user)"
                         : place.user_processes > 0
                             ? " at once for each run, " + std::to_string(place.user_processes) +
                                   " for all of this user's processes and threads together (RLIMIT_NPROC)"
                             : ": not bounded (no cgroup and no sandbox, and RLIMIT_NPROC does not hold for root)"));
    }
    if (bounds.file_size_mb > 0) {
        lines.push_back("file size: " + megabytes(bounds.file_size_mb) + " for each file written (RLIMIT_FSIZE)" +
                        (sandbox ? "; /tmp and /dev/shm hold " + megabytes(bounds.file_size_mb) + " each" : ""));
    }
    // Quiet when only the defaults apply. The file size line is left out because RLIMIT_FSIZE
    // holds it with or without a cgroup, so nothing replaces it.
    if (wanted && !cgroup && bounds.told) {
        std::string instead;
        for (const std::string& line : lines)
            if (line.rfind("file size", 0) != 0)
                instead += "\n  " + line;
        std::fprintf(stderr, "scuttel grade: no cgroup can be made for the runs here (%s); instead:%s\n", why.c_str(),
                     instead.c_str());
    }
    return lines;
}

// Belongs after the last run's bounds_end, as the cgroups of the runs are made under this home.
void bounds_finish(BoundsPlace& place) { cgroup_home_remove(place.home); }

bool bounds_start(const BoundsPlace& place, const std::string& name, ProcessOptions& options, RunBounds& run,
                  std::string& why, bool reuse) {
    const GradeBounds& b = place.bounds;
    // Clears what an earlier use of run left: version 0 is how the code below sees that the pool
    // gave nothing, and how bounds_hit and bounds_end see a run without a cgroup.
    run = RunBounds{};
    // Megabytes to bytes: 64 becomes 67108864, and 0 stays 0 for no bound.
    options.file_bytes = b.file_size_mb << 20;
    options.cpu_seconds = b.cpu_seconds;  // each process's, beside the cgroup's of all
    if (place.home.version == 0) {
        // In the sandbox its inner part sets it, on the controller alone.
        options.data_bytes = place.sandbox ? 0 : b.memory_mb << 20;
        options.user_processes = place.user_processes;
        // Standard error is worth watching just where an RLIMIT_NPROC is in force, inside the
        // sandbox or for the whole user.
        run.watch_forks = bounds_inside(place).processes > 0 || place.user_processes > 0;
        return true;
    }
    CgroupLimits limits;
    limits.memory_bytes = b.memory_mb << 20;
    // A bound of 64 gives 66 in the sandbox, which leaves the submission its full 64. With no
    // bound the helpers must not be added, or their 2 would become the limit itself.
    if (b.processes > 0)
        limits.processes = b.processes + (place.sandbox ? SANDBOX_PROCESSES : 0);
    // A cgroup from the pool keeps the limits it was made with, as limits goes to cgroup_make
    // alone. Runs that reuse must therefore all have the same bounds. Its counters also run on
    // from earlier runs, hence the saved usage as the starting point.
    if (reuse) {
        std::lock_guard<std::mutex> guard(place.pool->mutex);
        if (!place.pool->free.empty()) {
            run.cgroup = place.pool->free.back().cgroup;
            run.before = place.pool->free.back().usage;
            place.pool->free.pop_back();
        }
    }
    // Reached without reuse or with an empty pool. The number is drawn under the mutex so that no
    // two runs get the same name, while the cgroup itself is made outside it, so other runs need
    // not wait.
    if (run.cgroup.version == 0) {
        std::string made = name;
        if (reuse) {
            std::lock_guard<std::mutex> guard(place.pool->mutex);
            made = "run-" + std::to_string(place.pool->made++);
        }
        if (!cgroup_make(place.home, made, limits, run.cgroup, why))
            return false;
        run.before = CgroupUsage{};
    }
    run.pooled = reuse;
    // A bound of 10 s becomes 10000000 microseconds. Without the cpu controller the limit stays 0,
    // and hit_by then skips its CPU test.
    if (!run.cgroup.cpu.empty())
        run.cpu_limit_us = b.cpu_seconds * 1000000;
    options.cgroups = cgroup_procs_files(run.cgroup);
    return true;
}

InsideLimits bounds_inside(const BoundsPlace& place) {
    InsideLimits inside;
    if (!place.sandbox || place.home.version != 0)
        return inside;
    // 64 becomes 65 here, against 66 in a cgroup, which also counts the bwrap process outside.
    if (place.bounds.processes > 0)
        inside.processes = place.bounds.processes + 1;  // the inner part is one of them
    inside.data_bytes = place.bounds.memory_mb << 20;
    return inside;
}

namespace {

// Compares with the counters at the start, so an out-of-memory kill of an earlier run in the same
// cgroup is not blamed on this one. With 3 s used before and a limit of 10 s, the CPU bound is hit
// at 13 s. When several were hit, memory is named first, then processes.
std::string hit_by(const RunBounds& run, const CgroupUsage& usage) {
    if (usage.oom_kills > run.before.oom_kills)
        return "memory";
    if (usage.refused_forks > run.before.refused_forks)
        return "processes";
    if (run.cpu_limit_us > 0 && usage.cpu_us >= run.before.cpu_us + run.cpu_limit_us)
        return "cpu";
    return "";
}

}  // namespace

// Without a cgroup only refused forks can be told while the run goes on; memory and CPU time wait
// for bounds_end.
std::string bounds_hit(const RunBounds& run, const std::string& errors) {
    if (run.cgroup.version == 0)
        return run.watch_forks && tells_of_refused_fork(errors) ? "processes" : "";
    return hit_by(run, cgroup_usage(run.cgroup));
}

// Goes from the surest sign to the weakest: the cgroup's counters, then the signal that ended the
// controller, then words in its standard error.
std::string bounds_end(const BoundsPlace& place, RunBounds& run, const std::string& controller_exit,
                       const std::string& errors) {
    std::string bound;
    if (run.cgroup.version != 0) {
        const CgroupUsage usage = cgroup_usage(run.cgroup);
        bound = hit_by(run, usage);
        // A cgroup with a process still in it would charge that process to the next run, so it is
        // removed and not pooled. The usage judged here is also the one stored, and becomes the
        // next run's starting point.
        if (run.pooled && cgroup_empty(run.cgroup)) {
            std::lock_guard<std::mutex> guard(place.pool->mutex);
            place.pool->free.push_back({run.cgroup, usage});
            // Once in the pool the cgroup may already belong to another run, so it is forgotten
            // here, before cgroup_remove below could take it away.
            run.cgroup = Cgroup{};
        }
    }
    cgroup_remove(run.cgroup);
    if (!bound.empty())
        return bound;
    if (controller_exit.rfind("signal 24 ", 0) == 0)  // SIGXCPU
        return "cpu";
    if (controller_exit.rfind("signal 25 ", 0) == 0)  // SIGXFSZ
        return "file_size";
    // A program that ignores SIGXFSZ (Python does) is told "File too large".
    if (place.bounds.file_size_mb > 0 && mentions(errors, {"File too large"}))
        return "file_size";
    // With a cgroup the counters have already answered for memory and processes, so a program that
    // merely prints "out of memory" is not taken for one that hit the bound.
    if (place.home.version != 0)
        return "";
    // Limits per process: a failed allocation or fork is all there is to
    // see, in what the program said of it.
    if (place.bounds.memory_mb > 0 &&
        mentions(errors,
                 {"MemoryError", "std::bad_alloc", "OutOfMemoryError", "Cannot allocate memory", "out of memory",
                  "insufficient memory", "Could not reserve enough space", "memory allocation", "heap out of memory"}))
        return "memory";
    if ((bounds_inside(place).processes > 0 || place.user_processes > 0) && tells_of_refused_fork(errors))
        return "processes";
    return "";
}

std::string bounds_reason(const BoundsPlace& place, const std::string& bound) {
    const GradeBounds& b = place.bounds;
    // The wording follows how the limit held, so place must be the one the run was started with.
    const bool cgroup = place.home.version != 0;
    if (bound == "memory")
        return "memory limit\n" +
               std::string(cgroup ? "the run's processes needed more than " + megabytes(b.memory_mb) + " together"
                                  : "a process could not have more than " + megabytes(b.memory_mb) + " of memory");
    if (bound == "cpu")
        return "CPU limit\n" +
               std::string(cgroup && !place.home.cpu.empty()
                               ? "the run's processes used " + seconds(b.cpu_seconds) + " of CPU time together"
                               : "a process used its " + seconds(b.cpu_seconds) + " of CPU time");
    if (bound == "processes")
        return "process limit\nthe run tried to have more than " + std::to_string(b.processes) +
               " processes and threads at once";
    if (bound == "file_size")
        return "file size limit\na file the run wrote grew past " + megabytes(b.file_size_mb);
    // Also the answer for an empty bound, so a caller can tell that there is nothing to explain.
    return "";
}
