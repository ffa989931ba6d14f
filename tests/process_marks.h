#pragma once

// Processes found by a mark: a string that no other process on the machine
// carries, put into the arguments of the processes a test starts (a
// controller's path, the arguments of the daemon it leaves behind) and into
// their environment, which everything they start inherits. A process that
// carries it in neither has nothing to do with the test; one that carries it
// is the test's, whatever it calls itself.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

inline std::string process_mark_new() {
    std::random_device device;
    return "scuttel-mark-" + std::to_string(getpid()) + "-" + std::to_string(device()) + std::to_string(device());
}

// How many processes carry mark in their arguments or environment. Zombies
// have neither: they count as gone.
inline int process_mark_count(const std::string& mark) {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return -1;
    while (dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        for (const char* file : {"/cmdline", "/environ"}) {
            // Read by hand: a process may go while it is read.
            std::string text;
            int fd = open((std::string("/proc/") + entry->d_name + file).c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[4096];
            ssize_t n;
            while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            if (fd >= 0)
                close(fd);
            if (text.find(mark) != text.npos) {
                count++;
                break;
            }
        }
    }
    closedir(proc);
    return count;
}

// Waits up to ten seconds for the count of marked processes to satisfy
// done; returns the last count.
template <class Done>
int process_mark_wait(const std::string& mark, Done done) {
    int count = process_mark_count(mark);
    for (int i = 0; i < 2000 && !done(count); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        count = process_mark_count(mark);
    }
    return count;
}

// The folder of the running test program, where the build puts every
// program (process_probe among them).
inline std::string process_mark_bin() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

// A shell command that waits until a process runs with argument (at least
// two characters) in its arguments. The pattern does not find the grep that
// looks for it.
inline std::string process_mark_await(const std::string& argument) {
    return "until grep -qs '[" + argument.substr(0, 1) + "]" + argument.substr(1) +
           "' /proc/[0-9]*/cmdline; do sleep 0.01; done\n";
}

// A shell command that leaves a daemon behind carrying mark in its
// arguments: the probe sleeps for ever in a session of its own, with an
// empty environment, double-forked away from the shell. It keeps the
// shell's standard descriptors (the controller's pipes) unless told not to.
// The command returns once the daemon runs.
inline std::string process_mark_daemon(const std::string& mark, bool keep_pipes = true) {
    return "(env -i setsid '" + process_mark_bin() + "/process_probe' sleep daemon-" + mark +
           (keep_pipes ? "" : " </dev/null >/dev/null 2>&1") + " &) &\n" + process_mark_await("daemon-" + mark);
}
