// scuttel-exec: starts one controller for the simulator and ends, with it,
// every process the controller started.
//
// The simulator starts this helper for every run with the controller's three
// pipes as its standard descriptors and two more:
//   3  the control pipe (read): it closes when the simulator wants the run to
//      end, and also when the simulator dies, however it dies;
//   4  the status pipe (write): records of what happened to the controller.
// Arguments: MEMORY_BYTES CPU_SECONDS PROGRAM ARGV0 ARGS... (0 for no limit).
//
// The helper is a child subreaper, so every orphan of the controller
// (a daemon started with setsid, a double fork) becomes its child, and no
// other run's. Once the control pipe closes it kills every descendant again
// and again until none is left, reaps them all, reports the controller's
// exit and exits itself.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "os/process_exec.h"
#include "os/process_tree.h"

namespace {

constexpr int CONTROL_FD = 3;
constexpr int STATUS_FD = 4;
// How long the end may take at most; then the helper gives up on what it
// cannot kill (a process stuck in the kernel) and leaves it to the simulator.
constexpr int64_t END_TIMEOUT_MS = 2000;

struct Helper {
    pid_t controller = -1;
    bool reported = false;  // its exit has been sent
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
            send(EXEC_EXITED, status);
            helper.reported = true;
        }
    }
}

bool parse_limit(const char* text, uint64_t& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

void set_limit(int resource, rlim_t soft, rlim_t hard) {
    rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// In the forked child: becomes the controller. Reports errno on report_fd
// when it cannot.
[[noreturn]] void become_controller(pid_t helper, int report_fd, uint64_t memory, uint64_t cpu, char** argv) {
    // Dies with the helper; if the helper is gone already, the death signal
    // came too late to be set, so go now.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != helper)
        _exit(127);
    setpgid(0, 0);
    set_limit(RLIMIT_CORE, 0, 0);
    if (memory > 0)
        set_limit(RLIMIT_AS, memory, memory);
    if (cpu > 0) {
        // SIGXCPU at the soft limit says what happened; a controller that
        // ignores it is killed a second later.
        set_limit(RLIMIT_CPU, cpu, cpu + 1);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(argv[0], argv + 1);
    int error = errno;
    ssize_t n;
    do
        n = write(report_fd, &error, sizeof error);
    while (n < 0 && errno == EINTR);
    _exit(127);
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t memory = 0, cpu = 0;
    if (argc < 5 || !parse_limit(argv[1], memory) || !parse_limit(argv[2], cpu))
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
    pid_t self = getpid();
    // vfork: the child only makes system calls before it executes the
    // controller or exits, and the start is a good part faster.
    pid_t pid = vfork();
    if (pid == 0)
        become_controller(self, report[1], memory, cpu, argv + 3);
    close(report[1]);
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
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; fd++) {
        if (null_fd >= 0)
            dup2(null_fd, fd);
        else
            close(fd);
    }
    if (null_fd > 2)
        close(null_fd);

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
