#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/cpu_place.h"

// The process layer: a child program with its standard input, output and
// error on three pipes, and the waits that a run needs on them. Every wait
// also ends when the waker is woken, so another thread can stop it.

// Results of process_start; they equal the simulator's error codes.
constexpr int32_t PROCESS_NO_PIPE = -5;   // a pipe could not be made
constexpr int32_t PROCESS_NO_START = -9;  // the program could not be started

// Results of the waits.
constexpr int32_t PROCESS_FAILED = -1;  // the system call failed
constexpr int32_t PROCESS_WOKEN = -2;   // the waker was woken

// What a program keeps as a child subreaper (process_become_subreaper): a
// process orphaned below it (the helper of a run was killed, perhaps by its
// own child) is reparented here rather than to init, and is ended and reaped
// here. The exec helpers running now are listed, so that the reaping of
// strays never takes one from the process_end that waits for it. One per
// program, made before its first child and kept until every child is ended.
// In a program with a reaper every start must name it (ProcessOptions): a
// child started without it could be ended or reaped from under its owner.
struct ProcessReaper {
    ProcessReaper() = default;
    ProcessReaper(const ProcessReaper&) = delete;
    ProcessReaper& operator=(const ProcessReaper&) = delete;
    ~ProcessReaper();  // stops its thread; the program is no subreaper any more

    std::mutex lock;
    std::vector<pid_t> helpers;  // under lock
    bool active = false;         // the program is a subreaper; under lock
    // Helpers are started side by side; a look for strays waits until no
    // start is under way (a helper just started is not in helpers yet) and
    // holds back new ones until it is done.
    int starting = 0;                        // starts under way; under lock
    bool looking = false;                    // a look for strays wants the children; under lock
    std::condition_variable starts_changed;  // with lock
    std::condition_variable stop_changed;    // with lock
    bool stopping = false;                   // under lock
    std::thread thread;                      // reaps strays now and then between runs
    CpuShare cpus;                           // the CPUs the program's runs are placed on
};

// A started child. The descriptors are the parent's ends, -1 when closed.
//
// The child is started by a small helper of ours (scuttel-exec, beside the
// running program), which is its parent and a child subreaper: every process
// the child starts, also one that leaves its process group or session, stays
// below the helper, and ending the process ends them all. The child dies
// with the helper (PR_SET_PDEATHSIG), and the helper ends everything when
// the simulator goes, however it goes.
struct Process {
    pid_t pid = -1;                   // the child's; -1 when there is no child
    pid_t helper = -1;                // the exec helper's; -1 when there is none
    int request_fd = -1;              // reads the child's standard output
    int reply_fd = -1;                // writes the child's standard input
    int error_fd = -1;                // reads the child's standard error
    int exit_fd = -1;                 // readable once the child has exited (a pidfd); -1 once seen or if unsupported
    int status_fd = -1;               // the helper's reports: the child's exit status
    int control_fd = -1;              // closing it tells the helper to end every process of the child
    bool end_asked = false;           // control_fd is closed: everything is being ended
    bool child_exited = false;        // the child has exited
    bool status_known = false;        // status holds how it ended
    bool exited = false;              // the child and everything it started have ended, the helper is reaped
    int status = 0;                   // the child's wait status, once it has exited
    bool ended_alone = false;         // it exited before process_end killed it
    ProcessReaper* reaper = nullptr;  // the program's, as the start was given it
};

// How a child is started beyond its program and arguments; the defaults
// start it as the simulator itself runs.
struct ProcessOptions {
    std::string working_directory;         // "" keeps the simulator's
    std::vector<std::string> environment;  // NAME=VALUE set on top of the simulator's
    bool environment_only = false;         // the child's environment is environment alone
    uint64_t memory_bytes = 0;             // address-space limit (RLIMIT_AS); 0 for none
    uint64_t data_bytes = 0;               // limit of each process's private writable memory (RLIMIT_DATA); 0 for none
    uint64_t file_bytes = 0;  // the largest file a process may write (RLIMIT_FSIZE; past it, SIGXFSZ); 0 for none
    // CPU-time limit; 0 for none. At the limit the child gets SIGXCPU; one
    // that ignores it gets SIGKILL a second later.
    uint64_t cpu_seconds = 0;
    // The processes and threads the child's user may have at once, all of
    // them counted (RLIMIT_NPROC; not for root); 0 for no limit.
    uint64_t user_processes = 0;
    // The cgroup.procs files of cgroups the child joins before its program
    // runs, so that all it starts is in them too; the start fails when it
    // cannot join one.
    std::vector<std::string> cgroups;
    // The user and group the child runs as, with no supplementary groups
    // (for a program run as root); -1 keeps the simulator's.
    int64_t user = -1;
    int64_t group = -1;
    bool no_new_privileges = false;  // PR_SET_NO_NEW_PRIVS: no set-user-ID program gives it more
    // The program is a sandbox around the exec helper's inner part
    // (process_inside_command): the exit status the process tells is that
    // of the program inside, as the inner part saw it, not the sandbox's.
    bool status_from_inside = false;
    // The program's reaper; null in a program that is no subreaper.
    ProcessReaper* reaper = nullptr;
};

// Receives bytes of the child's standard error as they come.
using ProcessOutput = void (*)(void* context, const char* bytes, size_t size);

// Makes writes to a closed pipe fail with EPIPE instead of ending the
// process. Process-wide; safe to call more than once.
void process_ignore_sigpipe();

// Finds the program to start for name: a name with a slash as it stands, a
// bare name first in the folder of the running program, then on PATH.
// Returns the path of an executable regular file, or "" when there is none.
std::string process_find_program(const std::string& name);

// The folder of the running program ("/usr/bin"); "" when it cannot be told.
std::string process_own_folder();

// Starts program (looked up with process_find_program) with arguments as
// its argument vector (arguments[0] is the name it sees), never through a
// shell, in a process group of its own, with only the three standard
// descriptors open, no core files, and the limits of options. On failure
// returns PROCESS_NO_PIPE or PROCESS_NO_START with nothing left open and a
// reason in why; 0 on success. Any thread may start a child and any other
// end it; the thread may end before the child does.
int32_t process_start(Process& process, const std::string& program, const std::vector<std::string>& arguments,
                      std::string& why, const ProcessOptions& options = {});

// The exec helper beside the running program, which starts every child;
// "" when it is missing.
std::string process_helper_path();

// What the exec helper's inner part limits in a sandbox; 0 for no limit.
struct InsideLimits {
    // The processes and threads of its user there (RLIMIT_NPROC, which a
    // user namespace of the sandbox's own counts apart), itself counted.
    uint64_t processes = 0;
    // The program's private writable memory (RLIMIT_DATA), set on it alone:
    // not on the sandbox, nor on the inner part.
    uint64_t data_bytes = 0;
};

// The command that runs argv (argv[0] looked for on the PATH of its
// environment when it has no slash) under the exec helper's inner part,
// for a sandbox whose own command it becomes: helper_inside is where the
// sandbox shows the helper. The inner part is the first process of the
// sandbox's process namespace; it sets limits, starts the program, and
// tells its wait status to the process layer
// (ProcessOptions::status_from_inside); when the program ends, so does
// everything else in the sandbox.
std::vector<std::string> process_inside_command(const std::string& helper_inside, const InsideLimits& limits,
                                                const std::vector<std::string>& argv);

// Makes the calling process a child subreaper, with reaper keeping its
// books: what a killed helper left to it is ended by the end of that run;
// orphans are reaped at the start and end of every run and, with
// between_runs, every few seconds between on a thread of its own, so none
// stays a zombie. A program that waits between runs (the window) wants that
// thread; one whose runs follow each other and that ends after its last one
// needs none. Call it before the program's first child; safe to call twice.
// Returns false when the system refused.
bool process_become_subreaper(ProcessReaper& reaper, bool between_runs = true);

// Makes an eventfd waker; -1 when none can be made.
int process_waker_create();

// Wakes every wait given this waker, now and later.
void process_waker_wake(int waker);

// True once the waker has been woken (-1 never is).
bool process_waker_woken(int waker);

// Closes a waker made by process_waker_create (-1 is ignored).
void process_waker_close(int waker);

// Waits until the child's standard output has bytes or has ended, copying
// its standard error to output (may be null) meanwhile, and reads up to
// size bytes. The stream ends when the child has exited and everything it
// wrote has been read, even while a process it started still holds the
// pipe; that process and every other the child started are then ended.
// Returns the number of bytes read, 0 at the end of the stream,
// PROCESS_FAILED or PROCESS_WOKEN.
int64_t process_read(Process& process, char* buffer, size_t size, int waker, ProcessOutput output, void* context);

// Writes as much of bytes to the child's standard input as fits without
// waiting. Returns the number written (0 when the pipe is full) or
// PROCESS_FAILED (the child has closed it).
int64_t process_write_some(Process& process, const char* bytes, size_t size);

// Waits until the child's standard input can take bytes again, copying its
// standard error to output (may be null) meanwhile, so that a child that
// floods it cannot stall the wait. Returns 1, PROCESS_FAILED (the child has
// exited or closed the pipe) or PROCESS_WOKEN.
int32_t process_wait_writable(Process& process, int waker, ProcessOutput output, void* context);

// The pipes used directly, for a reader that waits in its own reads while
// another thread watches the rest (process_watch): a request costs a read
// and a write and nothing else. Such a reader is stopped by
// process_interrupt, which makes the system call it waits in return.

// The signal that process_interrupt sends; its handler does nothing.
constexpr int PROCESS_INTERRUPT_SIGNAL = SIGURG;

// Installs the handler of PROCESS_INTERRUPT_SIGNAL, without SA_RESTART, so
// that the signal ends a wait in read, write or poll with EINTR. Process-wide;
// safe to call more than once. A signal that comes just before the wait
// begins is lost: whoever interrupts sends it again until the thread has
// left.
void process_interrupt_install();

// Sends PROCESS_INTERRUPT_SIGNAL to thread (a live or ended, not yet joined
// thread of this process).
void process_interrupt(pthread_t thread);

// Makes the child's standard output blocking: from now on it is read only
// through process_read_direct and process_read_ready. Returns false when the
// descriptor refused.
bool process_block_requests(Process& process);

// Reads up to size bytes of the child's standard output, waiting in the read
// itself. Returns the number of bytes, 0 at the end of the stream,
// PROCESS_WOKEN when a signal ended the wait (the caller looks at why), or
// PROCESS_FAILED.
int64_t process_read_direct(Process& process, char* buffer, size_t size);

// Reads what the child's standard output holds now, without waiting. Returns
// the number of bytes, 0 when there is nothing (or the stream has ended), or
// PROCESS_FAILED. Once the child has exited, everything it wrote is there.
int64_t process_read_ready(Process& process, char* buffer, size_t size);

// Waits in poll alone until the child's standard input can take bytes.
// Returns 1, PROCESS_FAILED (the child has closed it) or PROCESS_WOKEN (a
// signal ended the wait).
int32_t process_wait_writable_direct(Process& process);

// How many bytes written to the child's standard input it has not read yet;
// 0 when the pipe is closed or cannot tell.
int64_t process_replies_pending(const Process& process);

// The watcher's wait: copies the child's standard error to output (may be
// null) as it comes, and takes in the helper's reports and the child's exit.
// Returns 1 when the child has exited (once; everything it started is then
// being ended), PROCESS_WOKEN when the waker was woken, PROCESS_FAILED when
// the wait failed, 0 when timeout_ms (-1 for none) passed with nothing of
// that. Touches none of the descriptors of the direct calls above, so one
// thread may watch while another reads and writes.
int32_t process_watch(Process& process, int waker, ProcessOutput output, void* context, int timeout_ms = -1);

// Ends the child at once: waits up to grace_ms for it to exit by itself,
// then kills it and every process it started that is still alive (wherever
// they have moved in process groups or sessions), reaps them all, hands what
// is left of its standard error to output, and closes every descriptor.
// Never touches the processes of another Process. Safe on a process that
// was never started or has already ended.
void process_end(Process& process, int64_t grace_ms, ProcessOutput output, void* context);

// Describes how an ended child finished: "exited with status 1", "was
// killed by signal 11"; "" while it has not ended.
std::string process_describe_exit(const Process& process);
