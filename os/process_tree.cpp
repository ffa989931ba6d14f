// The process tree below one process, read from /proc.
#include "os/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int64_t monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

namespace {

// The whole of a small /proc file; "" when it cannot be read.
std::string read_small(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
    return text;
}

// Appends the children of every thread of pid to out.
void add_children(pid_t pid, std::vector<pid_t>& out) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        std::string list = read_small(tasks + "/" + entry->d_name + "/children");
        const char* at = list.c_str();
        for (;;) {
            char* end = nullptr;
            long child = std::strtol(at, &end, 10);
            if (end == at)
                break;
            if (child > 0)
                out.push_back(static_cast<pid_t>(child));
            at = end;
        }
    }
    closedir(dir);
}

}  // namespace

std::string process_tree_read(const std::string& path) { return read_small(path); }

std::vector<pid_t> process_tree_children(pid_t pid) {
    std::vector<pid_t> children;
    add_children(pid, children);
    return children;
}

namespace {

// The fields of /proc/<pid>/stat after the name, from the state on; "" when
// there is no such process. The name in parentheses may hold anything, ')'
// too: the fields follow the last one.
std::string stat_fields(pid_t pid) {
    std::string stat = read_small("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size())
        return "";
    return stat.substr(paren + 2);
}

}  // namespace

char process_tree_state(pid_t pid) {
    std::string fields = stat_fields(pid);
    return fields.empty() ? 0 : fields[0];
}

pid_t process_tree_parent(pid_t pid) {
    std::string fields = stat_fields(pid);
    if (fields.size() < 3)
        return -1;
    return static_cast<pid_t>(std::strtol(fields.c_str() + 2, nullptr, 10));
}

std::vector<pid_t> process_tree_alive(pid_t root) {
    std::vector<pid_t> found;
    std::vector<pid_t> parents{root};
    // A pid can be taken again while we walk; a bound on the walk keeps a
    // loop made that way finite.
    for (size_t at = 0; at < parents.size() && parents.size() < 100000; at++) {
        for (pid_t child : process_tree_children(parents[at])) {
            char state = process_tree_state(child);
            if (state == 0 || state == 'Z' || state == 'X')
                continue;
            found.push_back(child);
            parents.push_back(child);
        }
    }
    return found;
}

bool process_tree_kill(pid_t root, int64_t timeout_ms, bool (*reap)(void* context), void* context) {
    int64_t deadline = monotonic_ms() + timeout_ms;
    for (int round = 0;; round++) {
        std::vector<pid_t> alive = process_tree_alive(root);
        for (pid_t pid : alive)
            kill(pid, SIGKILL);
        bool childless = reap ? reap(context) : true;
        if (alive.empty() && childless)
            return true;
        if (monotonic_ms() >= deadline)
            return false;
        // A killed process takes a moment to die; look again soon, but do
        // not spin while something takes long.
        if (round > 0) {
            timespec pause{0, round < 20 ? 200000L : 2000000L};
            nanosleep(&pause, nullptr);
        }
    }
}

namespace {

// Field n (1 for the state) of the fields that stat_fields gives, as a
// number; 0 when there are fewer.
int64_t stat_number(const std::string& fields, int n) {
    const char* at = fields.c_str();
    for (int i = 1; i < n; i++) {
        at = std::strchr(at, ' ');
        if (!at)
            return 0;
        at++;
    }
    return std::strtoll(at, nullptr, 10);
}

// Does the thread at task (/proc/<pid>/task/<tid>) wait in a read of its
// standard input? Its system call line is "<number> <arg0> ..." (arguments
// in hex), or "running"; reading it needs the right to trace the process,
// which a sandbox may not give: then a wait channel of a pipe read counts.
bool reads_input(const std::string& task) {
    const std::string call = read_small(task + "/syscall");
    if (!call.empty() && call[0] >= '0' && call[0] <= '9') {
        char* end = nullptr;
        const long number = std::strtol(call.c_str(), &end, 10);
        const unsigned long long fd = std::strtoull(end, nullptr, 16);
        bool read_call = number == SYS_read || number == SYS_readv;
#ifdef SYS_pread64
        read_call = read_call || number == SYS_pread64;
#endif
        return read_call && fd == 0;
    }
    if (!call.empty())
        return false;  // "running", or a state the kernel names
    const std::string channel = read_small(task + "/wchan");
    return channel.find("pipe_read") != std::string::npos;
}

}  // namespace

ProcessActivity process_tree_activity(pid_t pid) {
    ProcessActivity activity;
    std::vector<pid_t> tree{pid};
    const std::vector<pid_t> below = process_tree_alive(pid);
    tree.insert(tree.end(), below.begin(), below.end());
    const long ticks = sysconf(_SC_CLK_TCK);
    for (pid_t p : tree) {
        const std::string fields = stat_fields(p);
        if (fields.empty())
            continue;
        if (p == pid)
            activity.known = true;
        // utime and stime are fields 14 and 15 of the whole line: 12 and 13
        // from the state on.
        const int64_t used = stat_number(fields, 12) + stat_number(fields, 13);
        activity.cpu_ms += ticks > 0 ? used * 1000 / ticks : 0;
        activity.running = activity.running || fields[0] == 'R';
        if (activity.reading_input)
            continue;
        const std::string tasks = "/proc/" + std::to_string(p) + "/task";
        if (DIR* dir = opendir(tasks.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && reads_input(tasks + "/" + entry->d_name)) {
                    activity.reading_input = true;
                    break;
                }
            }
            closedir(dir);
        }
    }
    return activity;
}
