// The process layer: starting the controller on pipes.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace {

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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

// The child's ends become 0, 1 and 2 by dup2. A pipe end that is itself one
// of 0..2 (the parent was started with a standard descriptor closed) would
// keep its close-on-exec flag through a dup2 onto itself, so keep every pipe
// end at 3 or above.
bool lift_fd(int& fd) {
    if (fd > 2)
        return true;
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, 3);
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

// Has the child exited? Looks without reaping it, so that its process group
// id stays taken until process_end has killed the group.
bool child_gone(const Process& process) {
    if (process.exited || process.pid < 0)
        return true;
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid != 0;
}

void kill_group(Process& process) {
    if (process.pid < 0 || process.group_killed)
        return;
    process.group_killed = true;
    kill(-process.pid, SIGKILL);
    kill(process.pid, SIGKILL);  // in case the child could not get its own group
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
int wait_once(Process& process, int waker, int fd, short events, int timeout_ms,
              ProcessOutput output, void* context) {
    pollfd fds[4];
    nfds_t count = 0;
    int waker_at = -1, fd_at = -1, error_at = -1, exit_at = -1;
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
    bool watch_exit = process.pid >= 0 && !process.group_killed;
    if (watch_exit && process.exit_fd >= 0) {
        exit_at = static_cast<int>(count);
        fds[count++] = {process.exit_fd, POLLIN, 0};
    } else if (watch_exit && (timeout_ms < 0 || timeout_ms > 50)) {
        timeout_ms = 50;  // no pidfd: look at the child now and then
    }
    int r = poll(fds, count, timeout_ms);
    if (r < 0)
        return errno == EINTR ? 0 : EVENT_FAILED;
    if (waker_at >= 0 && fds[waker_at].revents)
        return EVENT_WOKEN;
    if (error_at >= 0 && fds[error_at].revents)
        copy_errors(process, output, context);
    if (watch_exit && (exit_at >= 0 ? fds[exit_at].revents != 0 : child_gone(process)))
        kill_group(process);  // the controller is gone; so is anything it left behind
    int result = r == 0 ? EVENT_TIMEOUT : 0;
    if (fd_at >= 0 && fds[fd_at].revents) {
        if (fds[fd_at].revents & POLLNVAL)
            return EVENT_FAILED;
        result |= (events & POLLIN) ? EVENT_READABLE : EVENT_WRITABLE;
    }
    return result;
}

}  // namespace

void process_ignore_sigpipe() {
    signal(SIGPIPE, SIG_IGN);
}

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

int32_t process_start(Process& process, const std::string& program,
                      const std::vector<std::string>& arguments, std::string& why,
                      const ProcessOptions& options) {
    process = Process{};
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

    int in[2], out[2], err[2];  // the child's standard input, output, error
    if (!make_pipe(in))
        return why = std::strerror(errno), PROCESS_NO_PIPE;
    if (!make_pipe(out)) {
        why = std::strerror(errno);
        close_fd(in[0]), close_fd(in[1]);
        return PROCESS_NO_PIPE;
    }
    if (!make_pipe(err)) {
        why = std::strerror(errno);
        close_fd(in[0]), close_fd(in[1]), close_fd(out[0]), close_fd(out[1]);
        return PROCESS_NO_PIPE;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Whatever other threads opened without close-on-exec stays out as well.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);  // ignored here; the controller gets the default
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    if (argv.empty())
        argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(nullptr);

    // The environment: ours, with each NAME=VALUE of the options in place of
    // a variable of that name.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& o : options.environment)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced)
            env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (const std::string& e : env_strings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    int failed = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close_fd(in[0]);
    close_fd(out[1]);
    close_fd(err[1]);
    if (failed != 0) {
        why = std::strerror(failed);
        close_fd(in[1]), close_fd(out[0]), close_fd(err[0]);
        return PROCESS_NO_START;
    }

    process.pid = pid;
    process.request_fd = out[0];
    process.reply_fd = in[1];
    process.error_fd = err[0];
    set_nonblocking(process.request_fd);
    set_nonblocking(process.reply_fd);
    set_nonblocking(process.error_fd);
#ifdef SYS_pidfd_open
    process.exit_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (process.exit_fd >= 0 && !lift_fd(process.exit_fd))
        process.exit_fd = -1;
#endif
    return 0;
}

int process_waker_create() {
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

void process_waker_wake(int waker) {
    if (waker < 0)
        return;
    uint64_t one = 1;
    ssize_t n;
    do
        n = write(waker, &one, sizeof one);
    while (n < 0 && errno == EINTR);
}

void process_waker_close(int waker) {
    if (waker >= 0)
        close(waker);
}

int64_t process_read(Process& process, char* buffer, size_t size, int waker,
                     ProcessOutput output, void* context) {
    if (process.request_fd < 0)
        return PROCESS_FAILED;
    for (;;) {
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

int32_t process_wait_writable(Process& process, int waker) {
    if (process.reply_fd < 0)
        return PROCESS_FAILED;
    for (;;) {
        // The child's standard error is not copied here: the caller may hold
        // a lock that its output hook must not run under. A controller that
        // floods it while not reading its input stalls until it is stopped.
        int events = wait_once(process, waker, process.reply_fd, POLLOUT, -1, nullptr, nullptr);
        if (events & EVENT_WOKEN)
            return PROCESS_WOKEN;
        if (events & EVENT_FAILED)
            return PROCESS_FAILED;
        if (events & EVENT_WRITABLE)
            return 1;
    }
}

int32_t process_wait_drained(Process& process, int waker, int64_t timeout_ms,
                             ProcessOutput output, void* context) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        int pending = 0;
        if (process.reply_fd < 0 || ioctl(process.reply_fd, FIONREAD, &pending) != 0 || pending == 0)
            return 1;
        if (process.group_killed || child_gone(process))
            return 1;  // nobody is left to read it
        int64_t left = deadline - now_ms();
        if (left <= 0)
            return 0;
        // FIONREAD gives no wake-up of its own: look again every millisecond.
        int events = wait_once(process, waker, -1, 0, 1, output, context);
        if (events & EVENT_WOKEN)
            return PROCESS_WOKEN;
    }
}

void process_end(Process& process, int64_t grace_ms, ProcessOutput output, void* context) {
    if (process.pid >= 0 && !process.exited) {
        if (!process.group_killed) {
            if (grace_ms > 0 && !child_gone(process)) {
                if (process.exit_fd >= 0) {
                    pollfd p{process.exit_fd, POLLIN, 0};
                    poll(&p, 1, static_cast<int>(grace_ms));
                } else {
                    for (int64_t end = now_ms() + grace_ms; !child_gone(process) && now_ms() < end;)
                        usleep(5000);
                }
            }
            process.ended_alone = child_gone(process);
        } else {
            process.ended_alone = true;  // the group was killed after the child had gone
        }
        kill_group(process);
        int status = 0;
        pid_t r;
        do
            r = waitpid(process.pid, &status, 0);
        while (r < 0 && errno == EINTR);
        process.status = r == process.pid ? status : 0;
        process.exited = true;
    }
    copy_errors(process, output, context, size_t{1} << 20);
    close_fd(process.request_fd);
    close_fd(process.reply_fd);
    close_fd(process.error_fd);
    close_fd(process.exit_fd);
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
