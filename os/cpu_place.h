#pragma once

#include <sched.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

// Where a run's reader and its controller run. A request and its reply
// cost a few microseconds while the two share a CPU, and several times that
// when the scheduler puts them on two, where each is woken from idle by the
// other. So a run keeps both on one CPU, each run of the program on a CPU
// of its own while there are enough, until the controller shows it wants
// more: its threads and processes wait for a CPU (a controller that
// computes on several threads, or a CPU that others want too). From then on
// they, and the reader, have every CPU the program was given.
// The program's CPUs as its runs share them out: how many runs each has.
// One per program, kept with its other books of processes (ProcessReaper).
struct CpuShare {
    std::mutex lock;
    int runs_on[CPU_SETSIZE] = {};  // by CPU, under lock
};

struct CpuPlace {
    CpuShare* share = nullptr;       // the program's; null: the run counts only itself
    bool placeable = false;          // the program has CPUs to choose from
    std::atomic<int> cpu{-1};        // the run's CPU once placed; -1 before
    std::atomic<bool> freed{false};  // the run has every CPU of the program again
    cpu_set_t allowed;               // what the program was given
    int64_t waited_ns = -1;  // how long the controller's threads had waited for a CPU at the last look; -1 before it
};

// How often a placed run looks at its controller's waits, in milliseconds.
constexpr int CPU_PLACE_LOOK_MS = 50;

// After how many requests a run places its reader and controller: a run of
// a few hundred requests is over in a few milliseconds, where a move only
// costs.
constexpr int64_t CPU_PLACE_AFTER = 256;

// Readies a new run's place: what the program was given, and the share it
// counts in (may be null). Leaves it not placeable where there is nothing
// to choose from (one CPU) or the system tells nothing.
void cpu_place_take(CpuPlace& place, CpuShare* share);

// The run has ended: its CPU counts no more (safe on one not placed).
void cpu_place_return(CpuPlace& place);

// Places the run: chooses its CPU, the one the calling thread (the reader)
// runs on when no other run of the share has it, else one that none has,
// and puts the calling thread and the main thread of process pid there
// (the controller; what it starts from then on inherits it). Nothing when
// the run is not placeable or already freed, or every CPU has a run of the
// share: the scheduler shares those out. The reader makes
// its thread id known for cpu_place_free_thread first: a freeing that comes
// meanwhile is then never lost.
void cpu_place_apply(CpuPlace& place, pid_t pid);

// Gives thread tid (0 for none) every CPU of the program when the run has
// been freed.
void cpu_place_free_thread(const CpuPlace& place, pid_t tid);

// Looks at how long root and every process below it have waited for a CPU
// since the last look, since_ns ago. When they waited more than half that
// time, frees the run: gives every thread of them every CPU of the program
// back for the rest of the run, and returns true (the run's other threads
// are then due for cpu_place_free_thread). Safe on a run not placed or
// freed (false).
bool cpu_place_look(CpuPlace& place, pid_t root, int64_t since_ns);
