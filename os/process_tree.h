#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The process tree below one process, read from /proc. Shared by the process
// layer and its exec helper (scuttel-exec), which must link nothing else.

// The monotonic clock in milliseconds, which the deadlines of the walk and
// of the process layer's waits are kept in.
int64_t monotonic_ms();

// The children of every thread of pid, zombies too; empty when /proc cannot
// be read.
std::vector<pid_t> process_tree_children(pid_t pid);

// Every descendant of root that is still alive (not root itself), found
// through /proc/<pid>/task/*/children, parents before their children.
// Zombies are left out: they are dead already and wait for their parent.
// Empty when root has none or /proc cannot be read.
std::vector<pid_t> process_tree_alive(pid_t root);

// Sends SIGKILL to every live descendant of root, again and again (a process
// may fork while it is walked, its orphans move up the tree, and the walk
// may miss a process that moves meanwhile), until none is found or
// timeout_ms has passed. Between rounds calls reap(context) (may be null),
// so that root itself can reap its children; when given, it also decides
// the end: it returns true once root has no child left at all, which the
// walk alone cannot prove. Returns true when none is left.
bool process_tree_kill(pid_t root, int64_t timeout_ms, bool (*reap)(void* context), void* context);

// The whole of a small file of /proc or /sys (a cgroup's); "" when it
// cannot be read.
std::string process_tree_read(const std::string& path);

// The parent of pid from /proc/<pid>/stat, or -1 when there is no such
// process.
pid_t process_tree_parent(pid_t pid);

// The state letter of pid from /proc/<pid>/stat ('R', 'S', 'Z',
// ...), or 0 when there is no such process.
char process_tree_state(pid_t pid);

// What a process tree is doing now, as Linux tells under /proc: how much
// CPU time it has used, whether it runs, whether it waits for its input.
// For a run that hears nothing from its controller: computing, or waiting
// for a reply to a request that never left its output buffer?
struct ProcessActivity {
    bool known = false;          // the process could be read at all
    int64_t cpu_ms = 0;          // user and system time of it and its live descendants
    bool running = false;        // one of them is running or ready to ('R')
    bool reading_input = false;  // one of their threads waits in a read of its standard input
};

// Reads the activity of pid and every live process below it (a script's
// interpreter, a sandbox's child). Whether a thread reads its standard
// input is told by its system call (/proc/.../syscall: a read of
// descriptor 0), else, where that cannot be read, by its wait channel (a
// read of a pipe). known is false when pid is not there.
ProcessActivity process_tree_activity(pid_t pid);
