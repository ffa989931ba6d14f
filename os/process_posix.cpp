// The process layer: starting the controller on pipes.
#include "os/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/process_exec.h"
#include "os/process_tree.h"

extern char** environ;

namespace {

// How long process_end waits for the helper to end everything; it needs
// milliseconds, and gives up by itself after two seconds. One that takes
// longer has been stopped or is stuck, and is ended from here.
constexpr int64_t HELPER_END_MS = 3000;
// How long process_start waits for the helper to report the start: it takes
// a millisecond or two; much longer only on a machine that is swapping, or
// when the new child has stopped its helper at once.
constexpr int64_t HELPER_START_MS = 10000;

bool is_program(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string own_folder() {
    std::string path(PATH_MAX, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size())
        return "";
    path.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

void close_fd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// The helper's ends become 0 to 4 by dup2. A pipe end that is itself one of
// them (the parent was started with a standard descriptor closed) would keep
// its close-on-exec flag through a dup2 onto itself, or be overwritten by an
// earlier dup2, so keep every pipe end at 5 or above.
constexpr int FIRST_FREE_FD = 5;

bool lift_fd(int& fd) {
    if (fd >= FIRST_FREE_FD)
        return true;
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, FIRST_FREE_FD);
    close(fd);
    fd = lifted;
    return fd >= 0;
}

bool make_pipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        ends[0] = ends[1] = -1;
        return false;
    }
    if (!lift_fd(ends[0]) || !lift_fd(ends[1])) {
        close_fd(ends[0]);
        close_fd(ends[1]);
        return false;
    }
    return true;
}

void set_nonblocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Takes in what the helper has sent since: the child's exit status. The end
// of the status pipe before it means the helper was killed, and the child
// with it (its death signal).
void read_status(Process& process) {
    while (process.status_fd >= 0) {
        ExecRecord record;
        ssize_t n = read(process.status_fd, &record, sizeof record);
        if (n == static_cast<ssize_t>(sizeof record)) {
            if (record.kind == EXEC_EXITED && !process.status_known) {
                process.child_exited = process.status_known = true;
                process.status = record.value;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            close_fd(process.status_fd);
            if (!process.status_known) {
                process.child_exited = process.status_known = true;
                process.status = W_EXITCODE(0, SIGKILL);
            }
        }
    }
}

// Looks at the child's pidfd without waiting. It tells of the exit even when
// the helper cannot (a controller may stop its own helper).
void look_at_exit(Process& process) {
    if (process.exit_fd < 0)
        return;
    pollfd p{process.exit_fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 1) {
        process.child_exited = true;
        close_fd(process.exit_fd);
    }
}

// Has the child exited?
bool child_gone(Process& process) {
    if (process.pid < 0 || process.child_exited)
        return true;
    read_status(process);
    look_at_exit(process);
    return process.child_exited;
}

// Tells the helper to end every process of the child.
void ask_end(Process& process) {
    process.end_asked = true;
    close_fd(process.control_fd);
}

// Once the child has gone, so is anything it left behind.
void end_if_gone(Process& process) {
    if (!process.end_asked && child_gone(process))
        ask_end(process);
}

// Copies what the child's standard error holds now, up to limit bytes (so a
// flood cannot keep a wait from its own work); closes it at its end.
void copy_errors(Process& process, ProcessOutput output, void* context, size_t limit = 65536) {
    char buffer[4096];
    size_t copied = 0;
    while (process.error_fd >= 0 && copied < limit) {
        ssize_t n = read(process.error_fd, buffer, sizeof buffer);
        if (n > 0) {
            if (output)
                output(context, buffer, static_cast<size_t>(n));
            copied += static_cast<size_t>(n);
        } else if (n == 0) {
            close_fd(process.error_fd);
        } else if (errno == EINTR) {
            continue;
        } else {
            if (errno != EAGAIN)
                close_fd(process.error_fd);
            return;
        }
    }
}

enum : int {
    EVENT_WOKEN = 1,
    EVENT_READABLE = 2,
    EVENT_WRITABLE = 4,
    EVENT_TIMEOUT = 8,
    EVENT_FAILED = 16,
};

// One wait over the waker, the child's standard error, its exit and the pipe
// end asked for (fd with events, or -1). Handles the standard error and the
// exit itself and returns what the caller asked about.
int wait_once(Process& process, int waker, int fd, short events, int timeout_ms, ProcessOutput output, void* context) {
    pollfd fds[5];
    nfds_t count = 0;
    int waker_at = -1, fd_at = -1, error_at = -1, status_at = -1, exit_at = -1;
    if (waker >= 0) {
        waker_at = static_cast<int>(count);
        fds[count++] = {waker, POLLIN, 0};
    }
    if (fd >= 0) {
        fd_at = static_cast<int>(count);
        fds[count++] = {fd, events, 0};
    }
    if (process.error_fd >= 0) {
        error_at = static_cast<int>(count);
        fds[count++] = {process.error_fd, POLLIN, 0};
    }
    if (process.status_fd >= 0) {
        status_at = static_cast<int>(count);
        fds[count++] = {process.status_fd, POLLIN, 0};
    }
    if (process.exit_fd >= 0) {
        exit_at = static_cast<int>(count);
        fds[count++] = {process.exit_fd, POLLIN, 0};
    }
    int r = poll(fds, count, timeout_ms);
    if (r < 0)
        return errno == EINTR ? 0 : EVENT_FAILED;
    if (waker_at >= 0 && fds[waker_at].revents)
        return EVENT_WOKEN;
    if (error_at >= 0 && fds[error_at].revents)
        copy_errors(process, output, context);
    bool reported = status_at >= 0 && fds[status_at].revents;
    bool exited = exit_at >= 0 && fds[exit_at].revents;
    if (reported)
        read_status(process);
    if (exited)
        look_at_exit(process);
    if (reported || exited)
        end_if_gone(process);
    int result = r == 0 ? EVENT_TIMEOUT : 0;
    if (fd_at >= 0 && fds[fd_at].revents) {
        if (fds[fd_at].revents & POLLNVAL)
            return EVENT_FAILED;
        result |= (events & POLLIN) ? EVENT_READABLE : EVENT_WRITABLE;
    }
    return result;
}

}  // namespace

void process_ignore_sigpipe() { signal(SIGPIPE, SIG_IGN); }

std::string process_own_folder() { return own_folder(); }

std::string process_find_program(const std::string& name) {
    if (name.empty())
        return "";
    if (name.find('/') != std::string::npos)
        return is_program(name) ? name : "";
    std::string folder = own_folder();
    if (!folder.empty() && is_program(folder + "/" + name))
        return folder + "/" + name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty())
            dir = ".";  // an empty entry is the current folder, as for execvp
        if (is_program(dir + "/" + name))
            return dir + "/" + name;
        if (colon == std::string::npos)
            return "";
        start = colon + 1;
    }
}

namespace {

// Our environment, with each NAME=VALUE of the options in place of a
// variable of that name.
std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::vector<std::string> env;
    for (char** e = environ; *e && !options.environment_only; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& o : options.environment)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), options.environment.begin(), options.environment.end());
    return env;
}

// The helper's settings of the child (see exec_helper.cpp), then "--".
std::vector<std::string> helper_arguments(const std::string& helper, const ProcessOptions& options) {
    std::vector<std::string> argv{helper};
    auto setting = [&](const char* name, uint64_t value) {
        if (value > 0)
            argv.push_back(std::string(name) + "=" + std::to_string(value));
    };
    setting("as", options.memory_bytes);
    setting("data", options.data_bytes);
    setting("fsize", options.file_bytes);
    setting("cpu", options.cpu_seconds);
    setting("nproc", options.user_processes);
    for (const std::string& file : options.cgroups)
        argv.push_back("cgroup=" + file);
    if (options.user >= 0)
        argv.push_back("uid=" + std::to_string(options.user));
    if (options.group >= 0)
        argv.push_back("gid=" + std::to_string(options.group));
    if (options.no_new_privileges)
        argv.push_back("nnp=1");
    if (options.status_from_inside)
        argv.push_back("inside=1");
    argv.push_back("--");
    return argv;
}

std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> list;
    for (const std::string& s : strings)
        list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    return list;
}

void forget_helper(ProcessReaper* reaper, pid_t helper) {
    if (!reaper)
        return;
    std::lock_guard<std::mutex> guard(reaper->lock);
    // One entry only: once reaped, the pid may already be a new helper's.
    auto at = std::find(reaper->helpers.begin(), reaper->helpers.end(), helper);
    if (at != reaper->helpers.end())
        reaper->helpers.erase(at);
}

// Reaps every child of ours that has ended and is not a helper: orphans
// that a killed helper left to us as their subreaper. With kill, ends the
// live ones first, and everything below them: only a helper's orphans can
// be our children besides the helpers, so they are the processes of runs
// whose helper is gone.
void reap_strays(ProcessReaper* reaper, bool kill_them = false) {
    if (!reaper)
        return;
    if (!kill_them) {
        // Without kill only the ended ones are reaped: when no child of ours
        // has ended, there is nothing to look for (most often the case, and
        // a look reads every thread's children).
        siginfo_t info;
        info.si_pid = 0;
        if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return;
    }
    std::unique_lock<std::mutex> guard(reaper->lock);
    if (!reaper->active)
        return;
    // One look at a time, and none while a helper is being started.
    reaper->starts_changed.wait(guard, [reaper] { return !reaper->looking; });
    reaper->looking = true;
    reaper->starts_changed.wait(guard, [reaper] { return reaper->starting == 0; });
    struct LookDone {
        ProcessReaper* reaper;
        ~LookDone() {
            reaper->looking = false;
            reaper->starts_changed.notify_all();
        }
    } done{reaper};
    const std::vector<pid_t>& helpers = reaper->helpers;
    int64_t deadline = monotonic_ms() + 1000;
    for (;;) {
        bool left = false;
        for (pid_t child : process_tree_children(getpid())) {
            if (std::find(helpers.begin(), helpers.end(), child) != helpers.end())
                continue;
            if (kill_them && process_tree_state(child) != 'Z') {
                process_tree_kill(child, 1000, nullptr, nullptr);
                kill(child, SIGKILL);
            }
            siginfo_t info;
            info.si_pid = 0;
            waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG);
            left = left || info.si_pid == 0;
        }
        if (!kill_them || !left || monotonic_ms() >= deadline)
            return;
        timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
}

// Reaps a helper; returns its wait status.
int reap_helper(ProcessReaper* reaper, pid_t helper) {
    int status = 0;
    pid_t r;
    do
        r = waitpid(helper, &status, 0);
    while (r < 0 && errno == EINTR);
    forget_helper(reaper, helper);
    return status;
}

// Starts the helper with fds as its descriptors 0 to 4 and argv. Returns
// its pid, or -1 with errno's text in why.
pid_t spawn_helper(const std::string& helper, const int fds[5], const std::vector<std::string>& argv,
                   const ProcessOptions& options, std::string& why) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < FIRST_FREE_FD; fd++)
        posix_spawn_file_actions_adddup2(&actions, fds[fd], fd);
    // Whatever other threads opened without close-on-exec stays out as well.
    posix_spawn_file_actions_addclosefrom_np(&actions, FIRST_FREE_FD);
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

    // A group of its own: the signals of the terminal (Ctrl+C) are for the
    // simulator, which ends the run itself.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // ignored here; the controller gets the default
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> env = child_environment(options);
    std::vector<char*> argp = pointers(argv), envp = pointers(env);
    pid_t pid = -1;
    int failed;
    if (ProcessReaper* reaper = options.reaper) {
        {
            std::unique_lock<std::mutex> guard(reaper->lock);
            reaper->starts_changed.wait(guard, [reaper] { return !reaper->looking; });
            reaper->starting++;
        }
        failed = posix_spawn(&pid, helper.c_str(), &actions, &attr, argp.data(), envp.data());
        {
            std::lock_guard<std::mutex> guard(reaper->lock);
            if (failed == 0)
                reaper->helpers.push_back(pid);
            reaper->starting--;
        }
        reaper->starts_changed.notify_all();
    } else {
        failed = posix_spawn(&pid, helper.c_str(), &actions, &attr, argp.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (failed != 0) {
        why = std::strerror(failed);
        return -1;
    }
    return pid;
}

// The helper's first record: the child's pid once it runs, or why it could
// not be started. Returns the pid, or -1 with the reason in why.
pid_t await_start(int status_fd, std::string& why) {
    int64_t deadline = monotonic_ms() + HELPER_START_MS;
    ExecRecord record;
    ssize_t n = -1;
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        pollfd p{status_fd, POLLIN, 0};
        if (left <= 0 || (poll(&p, 1, static_cast<int>(left)) == 0 && monotonic_ms() >= deadline)) {
            why = std::string("the helper ") + EXEC_HELPER + " did not answer";
            return -1;
        }
        n = read(status_fd, &record, sizeof record);
        if (n >= 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    if (n == static_cast<ssize_t>(sizeof record) && record.kind == EXEC_STARTED)
        return static_cast<pid_t>(record.value);
    if (n == static_cast<ssize_t>(sizeof record) && record.kind == EXEC_FAILED)
        why = std::strerror(record.value);
    else
        why = std::string("the helper ") + EXEC_HELPER + " ended before it could start the program";
    return -1;
}

// Ends a helper that may not end by itself (it was stopped), and all below
// it, and reaps it.
void end_helper(ProcessReaper* reaper, pid_t helper) {
    process_tree_kill(helper, HELPER_END_MS, nullptr, nullptr);
    kill(helper, SIGKILL);
    reap_helper(reaper, helper);
}

// A pidfd of the child, which is not ours but the helper's. Its pid is the
// child's as long as the helper has not reaped it; a pid that has been
// taken again meanwhile has another parent.
int open_exit_fd(pid_t pid, pid_t helper) {
#ifdef SYS_pidfd_open
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return -1;
    if (!lift_fd(fd) || process_tree_parent(pid) != helper) {
        close_fd(fd);
        return -1;
    }
    return fd;
#else
    (void)pid, (void)helper;
    return -1;
#endif
}

}  // namespace

ProcessReaper::~ProcessReaper() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
        if (active)
            prctl(PR_SET_CHILD_SUBREAPER, 0);
        active = false;
    }
    stop_changed.notify_all();
    if (thread.joinable())
        thread.join();
}

bool process_become_subreaper(ProcessReaper& reaper, bool between_runs) {
    std::lock_guard<std::mutex> guard(reaper.lock);
    if (reaper.active)
        return true;
    reaper.active = prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    if (!reaper.active || reaper.thread.joinable() || !between_runs)
        return reaper.active;
    // Orphans can come between runs too (a killed helper's daemon that ends
    // later); a look now and then keeps them from staying zombies.
    try {
        reaper.thread = std::thread([&reaper] {
            std::unique_lock<std::mutex> held(reaper.lock);
            while (!reaper.stop_changed.wait_for(held, std::chrono::seconds(5), [&] { return reaper.stopping; })) {
                held.unlock();
                reap_strays(&reaper);
                held.lock();
            }
        });
    } catch (const std::system_error&) {
        // No thread: the starts and ends of runs still reap them.
    }
    return true;
}

std::string process_helper_path() {
    std::string folder = own_folder();
    std::string helper = folder + "/" + EXEC_HELPER;
    return !folder.empty() && is_program(helper) ? helper : "";
}

std::vector<std::string> process_inside_command(const std::string& helper_inside, const InsideLimits& limits,
                                                const std::vector<std::string>& argv) {
    std::vector<std::string> command{helper_inside, "inside"};
    if (limits.processes > 0)
        command.push_back("nproc=" + std::to_string(limits.processes));
    if (limits.data_bytes > 0)
        command.push_back("data=" + std::to_string(limits.data_bytes));
    command.push_back("--");
    if (!argv.empty())
        command.push_back(argv[0]);
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

int32_t process_start(Process& process, const std::string& program, const std::vector<std::string>& arguments,
                      std::string& why, const ProcessOptions& options) {
    process = Process{};
    reap_strays(options.reaper);
    std::string path = process_find_program(program);
    if (path.empty()) {
        struct stat st;
        if (program.find('/') == std::string::npos)
            why = "no program of that name beside this one or on PATH";
        else if (stat(program.c_str(), &st) != 0)
            why = std::strerror(errno);
        else if (!S_ISREG(st.st_mode))
            why = "not a regular file";
        else
            why = "not executable";
        return PROCESS_NO_START;
    }
    const std::string helper = process_helper_path();
    if (helper.empty()) {
        why = std::string("the helper ") + EXEC_HELPER + " is missing beside this program";
        return PROCESS_NO_START;
    }

    // The child's standard input, output and error, the helper's control
    // and status pipes; the ends that the helper gets are [0] or [1] below.
    int pipes[5][2];
    for (int i = 0; i < 5; i++) {
        if (!make_pipe(pipes[i])) {
            why = std::strerror(errno);
            while (i-- > 0)
                close_fd(pipes[i][0]), close_fd(pipes[i][1]);
            return PROCESS_NO_PIPE;
        }
    }
    enum { IN, OUT, ERR, CONTROL, STATUS };
    const int theirs[5] = {pipes[IN][0], pipes[OUT][1], pipes[ERR][1], pipes[CONTROL][0], pipes[STATUS][1]};
    std::vector<std::string> argv = helper_arguments(helper, options);
    argv.push_back(path);
    if (arguments.empty())
        argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    pid_t helper_pid = spawn_helper(helper, theirs, argv, options, why);
    close_fd(pipes[IN][0]);
    close_fd(pipes[OUT][1]);
    close_fd(pipes[ERR][1]);
    close_fd(pipes[CONTROL][0]);
    close_fd(pipes[STATUS][1]);
    set_nonblocking(pipes[STATUS][0]);
    pid_t pid = helper_pid < 0 ? -1 : await_start(pipes[STATUS][0], why);
    if (pid < 0) {
        close_fd(pipes[CONTROL][1]);  // a helper that is still there ends now
        if (helper_pid >= 0)
            end_helper(options.reaper, helper_pid);
        close_fd(pipes[IN][1]), close_fd(pipes[OUT][0]), close_fd(pipes[ERR][0]);
        close_fd(pipes[STATUS][0]);
        return PROCESS_NO_START;
    }

    process.pid = pid;
    process.helper = helper_pid;
    process.reaper = options.reaper;
    process.request_fd = pipes[OUT][0];
    process.reply_fd = pipes[IN][1];
    process.error_fd = pipes[ERR][0];
    process.status_fd = pipes[STATUS][0];
    process.control_fd = pipes[CONTROL][1];
    set_nonblocking(process.request_fd);
    set_nonblocking(process.reply_fd);
    set_nonblocking(process.error_fd);
    process.exit_fd = open_exit_fd(pid, helper_pid);
    return 0;
}

int process_waker_create() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void process_waker_wake(int waker) {
    if (waker < 0)
        return;
    uint64_t one = 1;
    ssize_t n;
    do
        n = write(waker, &one, sizeof one);
    while (n < 0 && errno == EINTR);
}

bool process_waker_woken(int waker) {
    if (waker < 0)
        return false;
    pollfd p{waker, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

void process_waker_close(int waker) {
    if (waker >= 0)
        close(waker);
}

int64_t process_read(Process& process, char* buffer, size_t size, int waker, ProcessOutput output, void* context) {
    if (process.request_fd < 0)
        return PROCESS_FAILED;
    for (;;) {
        if (process.child_exited) {
            // Everything it wrote is in the pipe now: what is there is the
            // rest of the stream, whoever else still holds the pipe.
            end_if_gone(process);
            ssize_t n = read(process.request_fd, buffer, size);
            if (n >= 0)
                return n;
            if (errno == EAGAIN)
                return 0;
            if (errno != EINTR)
                return PROCESS_FAILED;
            continue;
        }
        int events = wait_once(process, waker, process.request_fd, POLLIN, -1, output, context);
        if (events & EVENT_WOKEN)
            return PROCESS_WOKEN;
        if (events & EVENT_FAILED)
            return PROCESS_FAILED;
        if (!(events & EVENT_READABLE))
            continue;
        ssize_t n = read(process.request_fd, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EAGAIN && errno != EINTR)
            return PROCESS_FAILED;
    }
}

int64_t process_write_some(Process& process, const char* bytes, size_t size) {
    if (process.reply_fd < 0)
        return PROCESS_FAILED;
    for (;;) {
        ssize_t n = write(process.reply_fd, bytes, size);
        if (n >= 0)
            return n;
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return PROCESS_FAILED;
    }
}

int32_t process_wait_writable(Process& process, int waker, ProcessOutput output, void* context) {
    if (process.reply_fd < 0)
        return PROCESS_FAILED;
    for (;;) {
        if (process.child_exited) {
            end_if_gone(process);
            return PROCESS_FAILED;  // nobody is left to read it
        }
        int events = wait_once(process, waker, process.reply_fd, POLLOUT, -1, output, context);
        if (events & EVENT_WOKEN)
            return PROCESS_WOKEN;
        if (events & EVENT_FAILED)
            return PROCESS_FAILED;
        if (events & EVENT_WRITABLE)
            return 1;
    }
}

namespace {

void on_interrupt(int) {}

}  // namespace

void process_interrupt_install() {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the interrupted call returns EINTR
    sigaction(PROCESS_INTERRUPT_SIGNAL, &action, nullptr);
}

void process_interrupt(pthread_t thread) { pthread_kill(thread, PROCESS_INTERRUPT_SIGNAL); }

bool process_block_requests(Process& process) {
    if (process.request_fd < 0)
        return false;
    int flags = fcntl(process.request_fd, F_GETFL);
    return flags >= 0 && fcntl(process.request_fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

int64_t process_read_direct(Process& process, char* buffer, size_t size) {
    if (process.request_fd < 0)
        return PROCESS_FAILED;
    ssize_t n = read(process.request_fd, buffer, size);
    if (n >= 0)
        return n;
    return errno == EINTR ? PROCESS_WOKEN : PROCESS_FAILED;
}

int64_t process_read_ready(Process& process, char* buffer, size_t size) {
    if (process.request_fd < 0)
        return PROCESS_FAILED;
    for (;;) {
        pollfd ready{process.request_fd, POLLIN, 0};
        int r = poll(&ready, 1, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return r == 0 ? 0 : PROCESS_FAILED;
        ssize_t n = read(process.request_fd, buffer, size);
        if (n >= 0)
            return n;
        if (errno != EINTR)
            return PROCESS_FAILED;
    }
}

int32_t process_wait_writable_direct(Process& process) {
    if (process.reply_fd < 0)
        return PROCESS_FAILED;
    pollfd room{process.reply_fd, POLLOUT, 0};
    int r = poll(&room, 1, -1);
    if (r < 0)
        return errno == EINTR ? PROCESS_WOKEN : PROCESS_FAILED;
    if (room.revents & (POLLERR | POLLNVAL))
        return PROCESS_FAILED;
    return 1;
}

int64_t process_replies_pending(const Process& process) {
    int pending = 0;
    if (process.reply_fd < 0 || ioctl(process.reply_fd, FIONREAD, &pending) != 0)
        return 0;
    return pending;
}

int32_t process_watch(Process& process, int waker, ProcessOutput output, void* context, int timeout_ms) {
    const bool gone_before = process.pid < 0 || process.child_exited;
    for (;;) {
        int events = wait_once(process, waker, -1, 0, timeout_ms, output, context);
        if (events & EVENT_WOKEN)
            return PROCESS_WOKEN;
        if (events & EVENT_FAILED)
            return PROCESS_FAILED;
        if (!gone_before && process.child_exited)
            return 1;
        if (events & EVENT_TIMEOUT)
            return 0;
    }
}

namespace {

// Waits up to timeout_ms for the helper's status pipe to tell the child's
// exit status (until_exit) or to end.
void await_status(Process& process, int64_t timeout_ms, bool until_exit) {
    int64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        read_status(process);
        if (process.status_fd < 0 || (until_exit && process.status_known))
            return;
        int64_t left = deadline - monotonic_ms();
        if (left <= 0)
            return;
        pollfd p{process.status_fd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
    }
}

}  // namespace

void process_end(Process& process, int64_t grace_ms, ProcessOutput output, void* context) {
    if (process.helper >= 0 && !process.exited) {
        if (!process.end_asked && grace_ms > 0 && !child_gone(process))
            await_status(process, grace_ms, true);
        process.ended_alone = child_gone(process);
        ask_end(process);
        await_status(process, HELPER_END_MS, false);
        bool helper_killed;
        if (process.status_fd >= 0) {
            // The helper has not finished: it was stopped, or is stuck. End
            // what is below it from here, then the helper, and with it the
            // child (its death signal).
            end_helper(process.reaper, process.helper);
            helper_killed = true;
        } else {
            helper_killed = WIFSIGNALED(reap_helper(process.reaper, process.helper));
        }
        read_status(process);
        if (!process.status_known) {
            process.child_exited = process.status_known = true;
            process.status = W_EXITCODE(0, SIGKILL);
        }
        process.exited = true;
        // A helper killed from outside (the child may kill its own) has left
        // what was below it to us, if we are a subreaper.
        reap_strays(process.reaper, helper_killed);
    }
    copy_errors(process, output, context, size_t{1} << 20);
    close_fd(process.request_fd);
    close_fd(process.reply_fd);
    close_fd(process.error_fd);
    close_fd(process.exit_fd);
    close_fd(process.status_fd);
    close_fd(process.control_fd);
}

std::string process_describe_exit(const Process& process) {
    if (!process.exited)
        return "";
    if (WIFEXITED(process.status))
        return "exited with status " + std::to_string(WEXITSTATUS(process.status));
    if (WIFSIGNALED(process.status)) {
        int sig = WTERMSIG(process.status);
        const char* name = sigabbrev_np(sig);
        return "was killed by signal " + std::to_string(sig) + (name ? std::string(" (SIG") + name + ")" : "");
    }
    return "ended";
}
