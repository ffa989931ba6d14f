// scuttel-exec: starts one controller for the simulator and ends, with it,
// every process the controller started.
//
// The simulator starts this helper for every run with the controller's three
// pipes as its standard descriptors and two more:
//   3  the control pipe (read): it closes when the simulator wants the run to
//      end, and also when the simulator dies, however it dies;
//   4  the status pipe (write): records of what happened to the controller.
// Arguments: SETTING... -- PROGRAM ARGV0 ARGS..., each setting NAME=VALUE:
//   as=BYTES data=BYTES fsize=BYTES cpu=SECONDS nproc=N  the controller's
//                    limits (RLIMIT_AS, _DATA, _FSIZE, _CPU, _NPROC)
//   cgroup=FILE      a cgroup.procs file it joins before it runs (any number)
//   uid=N gid=N      the user and group it runs as, without other groups
//   nnp=1            no new privileges (PR_SET_NO_NEW_PRIVS)
//   inside=1         the controller is a sandbox around the inner part below,
//                    which tells its program's wait status on descriptor 3
//
// The helper is a child subreaper, so every orphan of the controller
// (a daemon started with setsid, a double fork) becomes its child, and no
// other run's. Once the control pipe closes it kills every descendant again
// and again until none is left, reaps them all, reports the controller's
// exit and exits itself.
//
// The inner part, "scuttel-exec inside [nproc=N] [data=BYTES] -- PROGRAM
// ARGV0 ARGS...", runs inside a sandbox as the first process of its process
// namespace: it limits the processes of its user there to N and the
// program's data to BYTES, starts the program (looked for on PATH), reaps whatever is left to it, and once the program has
// ended writes its wait status to descriptor 3 and exits, which ends every
// other process of the namespace. A sandbox that waits for its command
// itself could tell only an exit code: 139 for a crash as for an exit(139).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/process_exec.h"
#include "os/process_tree.h"

namespace {

constexpr int CONTROL_FD = 3;
constexpr int STATUS_FD = 4;
// How long the end may take at most; then the helper gives up on what it
// cannot kill (a process stuck in the kernel) and leaves it to the simulator.
constexpr int64_t END_TIMEOUT_MS = 2000;

// Where the inner part writes its program's wait status.
constexpr int INSIDE_STATUS_FD = 3;

struct Helper {
    pid_t controller = -1;
    bool reported = false;  // its exit has been sent
    int inside_fd = -1;     // reads the wait status the sandbox's inner part tells; -1 for none
};

// How the controller is started.
struct Settings {
    uint64_t as = 0, data = 0, fsize = 0, cpu = 0, nproc = 0;
    std::vector<const char*> cgroups;
    long uid = -1, gid = -1;
    bool nnp = false;
    bool inside = false;
    char** program = nullptr;  // PROGRAM ARGV0 ARGS..., null-terminated
};

void send(int32_t kind, int32_t value) {
    ExecRecord record{kind, value};
    ssize_t n;
    do
        n = write(STATUS_FD, &record, sizeof record);
    while (n < 0 && errno == EINTR);
}

// Reaps every child that has ended; reports the controller's own exit.
// Returns true when no child is left at all, alive or not: then nothing is
// left below us.
bool reap(void* context) {
    auto& helper = *static_cast<Helper*>(context);
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0)
            return pid < 0 && errno == ECHILD;
        if (pid == helper.controller && !helper.reported) {
            // A sandbox's own status stands for its program's only when the
            // inner part told none: it failed before it could.
            int inside = 0;
            if (helper.inside_fd >= 0 && read(helper.inside_fd, &inside, sizeof inside) == sizeof inside)
                status = inside;
            send(EXEC_EXITED, status);
            helper.reported = true;
        }
    }
}

bool parse_number(const char* text, uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// Reads NAME=VALUE settings up to "--" into settings; false for any other
// word or a bad number.
bool parse_settings(int argc, char** argv, int first, Settings& settings) {
    for (int i = first; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) {
            settings.program = argv + i + 1;
            return i + 2 < argc;  // a program and its argv[0]
        }
        const char* equals = std::strchr(arg, '=');
        if (!equals)
            return false;
        const std::string name(arg, equals);
        const char* text = equals + 1;
        uint64_t value = 0;
        if (name == "cgroup") {
            settings.cgroups.push_back(text);
            continue;
        }
        if (!parse_number(text, value))
            return false;
        if (name == "as")
            settings.as = value;
        else if (name == "data")
            settings.data = value;
        else if (name == "fsize")
            settings.fsize = value;
        else if (name == "cpu")
            settings.cpu = value;
        else if (name == "nproc")
            settings.nproc = value;
        else if (name == "uid")
            settings.uid = static_cast<long>(value);
        else if (name == "gid")
            settings.gid = static_cast<long>(value);
        else if (name == "nnp")
            settings.nnp = value != 0;
        else if (name == "inside")
            settings.inside = value != 0;
        else
            return false;
    }
    return false;
}

void set_limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

void report_errno(int report_fd) {
    int error = errno;
    ssize_t n;
    do
        n = write(report_fd, &error, sizeof error);
    while (n < 0 && errno == EINTR);
}

// Moves the calling process into the cgroup whose cgroup.procs is file
// ("0" is the writer itself). Only system calls: it runs in a vfork child.
bool join_cgroup(const char* file) {
    int fd = open(file, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n = write(fd, "0", 1);
    int error = errno;
    close(fd);
    errno = error;
    return n == 1;
}

// In the forked child: becomes the controller. Reports errno on report_fd
// when it cannot. Only system calls, and the uid and gid changed by them
// alone: it runs in a vfork child, beside the helper's memory.
[[noreturn]] void become_controller(pid_t helper, int report_fd, int inside_fd, const Settings& settings) {
    // Dies with the helper; if the helper is gone already, the death signal
    // came too late to be set, so go now.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != helper)
        _exit(127);
    setpgid(0, 0);
    for (const char* file : settings.cgroups) {
        if (!join_cgroup(file)) {
            report_errno(report_fd);
            _exit(127);
        }
    }
    set_limit(RLIMIT_CORE, 0, 0);
    if (settings.as > 0)
        set_limit(RLIMIT_AS, settings.as, settings.as);
    if (settings.data > 0)
        set_limit(RLIMIT_DATA, settings.data, settings.data);
    if (settings.fsize > 0)
        set_limit(RLIMIT_FSIZE, settings.fsize, settings.fsize);
    if (settings.nproc > 0)
        set_limit(RLIMIT_NPROC, settings.nproc, settings.nproc);
    if (settings.cpu > 0) {
        // SIGXCPU at the soft limit says what happened; a controller that
        // ignores it is killed a second later.
        set_limit(RLIMIT_CPU, settings.cpu, settings.cpu + 1);
    }
    if (inside_fd >= 0 && dup2(inside_fd, INSIDE_STATUS_FD) != INSIDE_STATUS_FD) {
        report_errno(report_fd);
        _exit(127);
    }
    // The library's own calls would change every thread of the helper; the
    // system calls change this process alone.
    if (settings.gid >= 0 || settings.uid >= 0) {
        if (syscall(SYS_setgroups, 0, nullptr) != 0 ||
            (settings.gid >= 0 && syscall(SYS_setresgid, settings.gid, settings.gid, settings.gid) != 0) ||
            (settings.uid >= 0 && syscall(SYS_setresuid, settings.uid, settings.uid, settings.uid) != 0)) {
            report_errno(report_fd);
            _exit(127);
        }
    }
    if (settings.nnp && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        report_errno(report_fd);
        _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(settings.program[0], settings.program + 1);
    report_errno(report_fd);
    _exit(127);
}

void put_null_on_standard_descriptors() {
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; fd++) {
        if (null_fd >= 0)
            dup2(null_fd, fd);
        else
            close(fd);
    }
    if (null_fd > 2)
        close(null_fd);
}

// The inner part inside a sandbox (see the top of this file).
int inside_main(int argc, char** argv) {
    uint64_t nproc = 0, data = 0;
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        const bool known = (std::strncmp(argv[i], "nproc=", 6) == 0 && parse_number(argv[i] + 6, nproc)) ||
                           (std::strncmp(argv[i], "data=", 5) == 0 && parse_number(argv[i] + 5, data));
        if (!known)
            return 2;
    }
    if (i + 2 >= argc)
        return 2;
    char** program = argv + i + 1;
    fcntl(INSIDE_STATUS_FD, F_SETFD, FD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    if (nproc > 0)
        set_limit(RLIMIT_NPROC, nproc, nproc);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return 127;
    pid_t pid = vfork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (data > 0)
            set_limit(RLIMIT_DATA, data, data);
        execvp(program[0], program + 1);
        report_errno(report[1]);
        _exit(127);
    }
    close(report[1]);
    int error = 0;
    ssize_t n = pid < 0 ? -1 : 0;
    if (pid < 0)
        error = errno;
    else
        do
            n = read(report[0], &error, sizeof error);
        while (n < 0 && errno == EINTR);
    close(report[0]);
    int status = W_EXITCODE(127, 0);
    if (pid < 0 || n == static_cast<ssize_t>(sizeof error)) {
        if (pid > 0)
            waitpid(pid, nullptr, 0);
        std::fprintf(stderr, "scuttel-exec: cannot start %s: %s\n", program[0], std::strerror(error));
    } else {
        put_null_on_standard_descriptors();
        for (;;) {
            int s = 0;
            pid_t ended = waitpid(-1, &s, 0);
            if (ended == pid) {
                status = s;
                break;
            }
            if (ended < 0 && errno != EINTR)
                break;
        }
    }
    do
        n = write(INSIDE_STATUS_FD, &status, sizeof status);
    while (n < 0 && errno == EINTR);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "inside") == 0)
        return inside_main(argc, argv);
    Settings settings;
    if (!parse_settings(argc, argv, 1, settings))
        return 2;
    fcntl(CONTROL_FD, F_SETFD, FD_CLOEXEC);
    fcntl(STATUS_FD, F_SETFD, FD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);  // a status write after the simulator is gone must not kill us
    signal(SIGCHLD, SIG_DFL);  // ignored, it would reap our children before we could
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    // Children, and the signals that end a run early, come in through one
    // descriptor beside the control pipe.
    sigset_t watched;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGINT);
    sigaddset(&watched, SIGHUP);
    sigprocmask(SIG_BLOCK, &watched, nullptr);
    int signals = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        send(EXEC_FAILED, errno);
        return 1;
    }
    Helper helper;
    int inside[2] = {-1, -1};
    if (settings.inside && pipe2(inside, O_CLOEXEC | O_NONBLOCK) != 0) {
        send(EXEC_FAILED, errno);
        return 1;
    }
    pid_t self = getpid();
    // vfork: the child only makes system calls before it executes the
    // controller or exits, and the start is a good part faster.
    pid_t pid = vfork();
    if (pid == 0)
        become_controller(self, report[1], inside[1], settings);
    close(report[1]);
    if (inside[1] >= 0)
        close(inside[1]);
    helper.inside_fd = inside[0];
    if (pid < 0) {
        send(EXEC_FAILED, errno);
        return 1;
    }
    helper.controller = pid;
    int error = 0;
    ssize_t n;
    do
        n = read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) {
        waitpid(pid, nullptr, 0);
        send(EXEC_FAILED, error);
        return 1;
    }
    send(EXEC_STARTED, pid);

    // The controller has the pipes now; holding them here would keep them
    // open after everything else has gone.
    put_null_on_standard_descriptors();

    for (;;) {
        pollfd fds[2] = {{CONTROL_FD, POLLIN, 0}, {signals, POLLIN, 0}};
        int r = poll(fds, signals >= 0 ? 2 : 1, signals >= 0 ? -1 : 100);
        if (r < 0 && errno != EINTR)
            break;
        bool end = (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (signals >= 0 && (fds[1].revents & POLLIN)) {
            signalfd_siginfo info;
            while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo != SIGCHLD)
                    end = true;
            }
        }
        reap(&helper);
        if (end)
            break;
    }
    // The controller's group first, while its pid is still ours (it is not
    // reaped yet); then everything below us, wherever it has gone.
    if (!helper.reported)
        kill(-helper.controller, SIGKILL);
    process_tree_kill(self, END_TIMEOUT_MS, reap, &helper);
    reap(&helper);
    if (!helper.reported)
        send(EXEC_EXITED, W_EXITCODE(0, SIGKILL));  // it could not be reaped: it is stuck, killed
    return 0;
}
