#include "os/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/process_tree.h"
#include "tests/process_marks.h"
#include "tests/support/program.h"

namespace {

// Everything the child writes on its standard output, until it ends or
// until it has written until (when given).
std::string read_all(Process& p, std::string* errors = nullptr, int waker = -1, const std::string& until = "") {
    std::string out;
    char buffer[512];
    for (;;) {
        int64_t n = process_read(p, buffer, sizeof buffer, waker, append_output, errors);
        if (n <= 0)
            return out;
        out.append(buffer, static_cast<size_t>(n));
        if (!until.empty() && out.find(until) != out.npos)
            return out;
    }
}

Process start_sh(const std::string& script, const ProcessOptions& options = {}) {
    process_ignore_sigpipe();
    Process p;
    std::string why;
    EXPECT_EQ(process_start(p, "/bin/sh", {"sh", "-c", script}, why, options), 0) << why;
    return p;
}

ProcessOptions marked_options(const std::string& mark) {
    ProcessOptions options;
    options.environment = {"SCUTTEL_TEST_MARK=" + mark};
    return options;
}

// Wakes its waker after a while unless it is gone first: a wait that would
// hang for ever fails with PROCESS_WOKEN instead.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : waker(process_waker_create()), thread_([this, seconds] {
              std::unique_lock<std::mutex> guard(mutex_);
              if (!done_changed_.wait_for(guard, std::chrono::seconds(seconds), [this] { return done_; }))
                  process_waker_wake(waker);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
        process_waker_close(waker);
    }
    const int waker;

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

TEST(ProcessStart, GivesTheChildOnlyItsThreeStandardDescriptors) {
    int stray = open("/dev/null", O_RDONLY);  // opened without close-on-exec
    Process p = start_sh("cd /proc/$$/fd && echo *");
    std::string listed = read_all(p);
    process_end(p, 5000, nullptr, nullptr);
    close(stray);
    // 0, 1, 2, and the folder the shell lists; a stray would be one more.
    EXPECT_EQ(listed, "0 1 2 3\n");
}

TEST(ProcessStart, KeepsStandardErrorApartFromOutput) {
    Process p = start_sh("echo out; echo err >&2");
    std::string errors;
    EXPECT_EQ(read_all(p, &errors), "out\n");
    process_end(p, 5000, append_output, &errors);
    EXPECT_EQ(errors, "err\n");
    EXPECT_TRUE(p.ended_alone);
    EXPECT_EQ(process_describe_exit(p), "exited with status 0");
}

TEST(ProcessStart, PutsTheChildIntoAGroupOfItsOwnWithDefaultSignals) {
    Process p = start_sh("ps -o pgid= -p $$; grep SigIgn /proc/self/status");
    std::string out = read_all(p);
    process_end(p, 5000, nullptr, nullptr);
    EXPECT_EQ(std::atoi(out.c_str()), p.pid);
    size_t at = out.find("SigIgn:\t");
    ASSERT_NE(at, out.npos) << out;
    unsigned long long ignored = std::strtoull(out.c_str() + at + 8, nullptr, 16);
    EXPECT_EQ((ignored >> (SIGPIPE - 1)) & 1, 0u) << "SIGPIPE is ignored in the child";
}

TEST(ProcessStart, RefusesWhatIsNoProgram) {
    char dir[] = "/tmp/scuttel-proc-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir;
    std::ofstream(folder + "/plain") << "#!/bin/sh\n";
    std::ofstream(folder + "/no-interpreter") << "#!/no/such/interpreter\n";
    std::ofstream(folder + "/no-format") << "neither a script nor a program\n";
    chmod((folder + "/no-interpreter").c_str(), 0755);
    chmod((folder + "/no-format").c_str(), 0755);
    struct Case {
        std::string path;
        std::string working_directory;
        const char* why;
    };
    const Case cases[] = {
        {folder + "/missing", "", "No such file or directory"},
        {folder + "/plain", "", "not executable"},
        {folder, "", "not a regular file"},
        {"", "", "no program of that name beside this one or on PATH"},
        {"no-such-program-here", "", "no program of that name beside this one or on PATH"},
        // Found, but the start itself fails.
        {folder + "/no-interpreter", "", "No such file or directory"},
        {folder + "/no-format", "", "Exec format error"},
        {"/bin/sh", folder + "/missing", "No such file or directory"},
    };
    size_t children = process_tree_children(getpid()).size();
    for (const Case& c : cases) {
        Process p;
        std::string why;
        ProcessOptions options;
        options.working_directory = c.working_directory;
        EXPECT_EQ(process_start(p, c.path, {c.path}, why, options), PROCESS_NO_START) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(p.request_fd, -1);
        EXPECT_EQ(p.helper, -1);
    }
    // Every helper that was started for a failed start is reaped.
    EXPECT_EQ(process_tree_children(getpid()).size(), children);
    std::system(("rm -rf '" + folder + "'").c_str());
}

TEST(ProcessFindProgram, LooksBesideThisProgramThenOnPath) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string exe(self, static_cast<size_t>(n));
    std::string name = exe.substr(exe.rfind('/') + 1);
    EXPECT_EQ(process_find_program(name), exe);
    std::string sh = process_find_program("sh");
    EXPECT_TRUE(sh == "/bin/sh" || sh == "/usr/bin/sh") << sh;
    EXPECT_EQ(process_find_program("./no/such"), "");
}

TEST(ProcessWrite, FailsOnAClosedPipeInsteadOfKillingUs) {
    Process p = start_sh("exec 0<&-; sleep 5");
    // Wait until the child has closed its input.
    int64_t n = 0;
    for (int i = 0; i < 2000 && n >= 0; i++) {
        n = process_write_some(p, "x", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(n, PROCESS_FAILED);
    process_end(p, 0, nullptr, nullptr);
    EXPECT_FALSE(p.ended_alone);
    EXPECT_EQ(process_describe_exit(p), "was killed by signal 9 (SIGKILL)");
}

TEST(ProcessWaits, WakeUpWhenWoken) {
    Process p = start_sh("exec sleep 30");
    int waker = process_waker_create();
    ASSERT_GE(waker, 0);
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        process_waker_wake(waker);
    });
    char b;
    EXPECT_EQ(process_read(p, &b, 1, waker, nullptr, nullptr), PROCESS_WOKEN);
    other.join();
    // Once woken, every later wait returns at once.
    EXPECT_EQ(process_wait_writable(p, waker, nullptr, nullptr), PROCESS_WOKEN);
    process_end(p, 0, nullptr, nullptr);
    process_waker_close(waker);
}

TEST(ProcessRead, EndsWhenTheChildHasGoneThoughAGrandchildHoldsThePipe) {
    Process p = start_sh("sleep 30 & echo bye");
    EXPECT_EQ(read_all(p), "bye\n");
    process_end(p, 0, nullptr, nullptr);
    EXPECT_TRUE(p.ended_alone);
}

TEST(ProcessEnd, EndsEveryProcessTheChildStartedWhereverItWent) {
    struct Case {
        const char* what;
        const char* start;  // shell commands that leave processes behind
    };
    const Case cases[] = {
        {"a background job holding the pipes", "sleep 1000 &"},
        {"a job in a session of its own", "setsid sleep 1000 &"},
        {"a double-forked daemon without the pipes", "(setsid sleep 1000 </dev/null >/dev/null 2>&1 &) &"},
        {"a stopped job", "sleep 1000 & kill -STOP $!"},
        {"a job that forks again and again", "(while :; do sleep 1000 & sleep 0.01; done) &"},
        // Without our environment: found by the mark in its arguments.
        {"a daemon with a clean environment holding the pipes", "DAEMON"},
        {"a daemon with a clean environment without the pipes", "QUIET DAEMON"},
    };
    for (const Case& c : cases) {
        std::string mark = process_mark_new();
        std::string start = c.start;
        if (start == "DAEMON" || start == "QUIET DAEMON")
            start = process_mark_daemon(mark, start == "DAEMON");
        Process p = start_sh(start + "\necho started; read line; exit 0\n", marked_options(mark));
        Watchdog watchdog(30);
        EXPECT_EQ(read_all(p, nullptr, watchdog.waker, "started\n"), "started\n") << c.what;
        // The helper, the shell, and what the shell started.
        EXPECT_GE(process_mark_wait(mark, [](int n) { return n >= 3; }), 3) << c.what;
        // The shell exits; what it left behind holds the pipe, but the
        // stream ends all the same.
        close(p.reply_fd);
        p.reply_fd = -1;
        EXPECT_EQ(read_all(p, nullptr, watchdog.waker), "") << c.what;
        process_end(p, 5000, nullptr, nullptr);
        EXPECT_TRUE(p.ended_alone) << c.what;
        EXPECT_EQ(process_describe_exit(p), "exited with status 0") << c.what;
        EXPECT_EQ(process_mark_count(mark), 0) << c.what;
    }
}

TEST(ProcessEnd, LeavesTheProcessesOfEveryOtherChildAlone) {
    // Started from threads that end at once: a child outlives the thread
    // that started it.
    std::string marks[2] = {process_mark_new(), process_mark_new()};
    Process p[2];
    for (int i = 0; i < 2; i++) {
        std::thread([&, i] {
            p[i] = start_sh("setsid sleep 1000 & echo started; read line", marked_options(marks[i]));
        }).join();
    }
    Watchdog watchdog(30);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(read_all(p[i], nullptr, watchdog.waker, "started\n"), "started\n");
        EXPECT_EQ(process_mark_wait(marks[i], [](int n) { return n >= 3; }), 3);  // helper, shell, sleep
    }
    process_end(p[0], 0, nullptr, nullptr);
    EXPECT_EQ(process_mark_count(marks[0]), 0);
    EXPECT_EQ(process_mark_count(marks[1]), 3);
    EXPECT_FALSE(p[1].child_exited);
    process_end(p[1], 0, nullptr, nullptr);
    EXPECT_EQ(process_mark_count(marks[1]), 0);
    EXPECT_EQ(process_describe_exit(p[1]), "was killed by signal 9 (SIGKILL)");
}

TEST(ProcessEnd, ChildrenEndedSideBySideEndAsOneAlone) {
    // Threads start and end children at once; each sees what one alone would.
    constexpr int THREADS = 4, RUNS = 3;
    std::vector<std::string> outcomes[THREADS];
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&outcomes, t] {
            for (int r = 0; r < RUNS; r++) {
                std::string mark = process_mark_new();
                Process p = start_sh("setsid sleep 1000 & echo started; read line; exit 0", marked_options(mark));
                Watchdog watchdog(30);
                std::string out = read_all(p, nullptr, watchdog.waker, "started\n");
                close(p.reply_fd);
                p.reply_fd = -1;
                out += read_all(p, nullptr, watchdog.waker);
                process_end(p, 5000, nullptr, nullptr);
                outcomes[t].push_back(out + process_describe_exit(p) + " " + std::to_string(process_mark_count(mark)));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; t++)
        EXPECT_EQ(outcomes[t], std::vector<std::string>(RUNS, "started\nexited with status 0 0"));
}

TEST(ProcessEnd, EveryProcessOfTheChildDiesWithTheSimulator) {
    // The simulator is a child of the test here, killed as the kernel or a
    // user would kill it, with no chance to end anything itself.
    std::string mark = process_mark_new();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t simulator = fork();
    ASSERT_GE(simulator, 0);
    if (simulator == 0) {
        close(ready[0]);
        Process p = start_sh("setsid sleep 1000 & echo started; exec sleep 1000", marked_options(mark));
        bool started = read_all(p, nullptr, -1, "started\n") == "started\n";
        if (!started || write(ready[1], "x", 1) != 1)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    EXPECT_EQ(process_mark_wait(mark, [](int n) { return n >= 3; }), 3);  // helper, controller, sleep
    kill(simulator, SIGKILL);
    int status = 0;
    EXPECT_EQ(waitpid(simulator, &status, 0), simulator);
    EXPECT_EQ(process_mark_wait(mark, [](int n) { return n == 0; }), 0);
}

TEST(ProcessEnd, TheChildDiesWithItsHelper) {
    // A controller may kill its helper: it dies with it.
    std::string mark = process_mark_new();
    Process p = start_sh("echo started; exec sleep 1000", marked_options(mark));
    Watchdog watchdog(30);
    EXPECT_EQ(read_all(p, nullptr, watchdog.waker, "started\n"), "started\n");
    ASSERT_GT(p.helper, 0);
    kill(p.helper, SIGKILL);
    EXPECT_EQ(process_mark_wait(mark, [](int n) { return n == 0; }), 0);
    EXPECT_EQ(read_all(p, nullptr, watchdog.waker), "");
    process_end(p, 0, nullptr, nullptr);
    EXPECT_EQ(process_describe_exit(p), "was killed by signal 9 (SIGKILL)");
}

TEST(ProcessEnd, EndsEverythingThoughTheChildStopsItsHelper) {
    // The helper cannot tell of the exit, nor end anything by itself: the
    // stream still ends with the child, and the end comes from here.
    std::string mark = process_mark_new();
    Process p = start_sh("read go; setsid sleep 1000 & kill -STOP $PPID; echo started", marked_options(mark));
    ASSERT_EQ(process_write_some(p, "go\n", 3), 3);  // once the start has been told
    Watchdog watchdog(30);
    EXPECT_EQ(read_all(p, nullptr, watchdog.waker), "started\n");
    for (int i = 0; i < 200 && process_tree_state(p.helper) != 'T'; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(process_tree_state(p.helper), 'T');
    process_end(p, 0, nullptr, nullptr);
    EXPECT_EQ(process_mark_count(mark), 0);
}

TEST(ProcessLimits, EndAChildThatTakesTooMuch) {
    struct Case {
        std::vector<std::string> arguments;
        uint64_t memory_bytes;
        uint64_t data_bytes;
        uint64_t file_bytes;
        uint64_t cpu_seconds;
        const char* output;
        const char* exit;
    };
    const Case cases[] = {
        {{"process_probe", "alloc", "256"}, 0, 0, 0, 0, "allocated\n", "exited with status 0"},
        {{"process_probe", "alloc", "256"}, 64 << 20, 0, 0, 0, "no memory\n", "exited with status 3"},
        {{"process_probe", "alloc", "256"}, 0, 64 << 20, 0, 0, "no memory\n", "exited with status 3"},
        {{"process_probe", "spin"}, 0, 0, 0, 1, "", "was killed by signal 24 (SIGXCPU)"},
        {{"process_probe", "write", "4"}, 0, 0, 8 << 20, 0, "written\n", "exited with status 0"},
        {{"process_probe", "write", "16"}, 0, 0, 8 << 20, 0, "", "was killed by signal 25 (SIGXFSZ)"},
    };
    char dir[] = "/tmp/scuttel-limits-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const Case& c : cases) {
        ProcessOptions options;
        options.working_directory = dir;
        options.memory_bytes = c.memory_bytes;
        options.data_bytes = c.data_bytes;
        options.file_bytes = c.file_bytes;
        options.cpu_seconds = c.cpu_seconds;
        Process p;
        std::string why;
        ASSERT_EQ(process_start(p, "process_probe", c.arguments, why, options), 0) << why;
        Watchdog watchdog(30);
        EXPECT_EQ(read_all(p, nullptr, watchdog.waker), c.output) << c.arguments[1];
        process_end(p, 10000, nullptr, nullptr);
        EXPECT_EQ(process_describe_exit(p), c.exit) << c.arguments[1];
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// What the child is started as: its environment alone, another user, no new
// privileges, and, for a sandbox around the helper's inner part, the exit
// its program made there.
TEST(ProcessSettings, StartTheChildAsTheOptionsSay) {
    const std::string probe =
        "echo \"$(id -u) $(id -g) $(id -G) $(grep NoNewPrivs /proc/self/status | tr -d '\\t')"
        " ${SCUTTEL_ONLY-unset} ${HOME-unset}\"";
    ProcessOptions options;
    options.environment = {"SCUTTEL_ONLY=yes"};
    options.environment_only = true;
    options.no_new_privileges = true;
    if (geteuid() == 0) {
        options.user = 65534;
        options.group = 65534;
    }
    Process p = start_sh(probe, options);
    std::string errors;
    const std::string ids = geteuid() == 0 ? "65534 65534 65534" : std::to_string(geteuid()) + " ";
    std::string out = read_all(p, &errors);
    process_end(p, 10000, append_output, &errors);
    EXPECT_EQ(out.rfind(ids, 0), 0u) << out << errors;
    EXPECT_NE(out.find("NoNewPrivs:1 yes unset"), std::string::npos) << out;

    // The inner part tells the program's own end; without it the sandbox's
    // own (here the inner part's) would be told.
    const std::string helper = process_helper_path();
    ASSERT_FALSE(helper.empty());
    struct Case {
        const char* script;
        bool from_inside;
        const char* exit;
    } cases[] = {
        {"kill -SEGV $$", true, "was killed by signal 11 (SIGSEGV)"},
        {"exit 139", true, "exited with status 139"},
        {"kill -SEGV $$", false, "exited with status 0"},
        {"exec /nonexistent", true, "exited with status 127"},
    };
    for (const Case& c : cases) {
        ProcessOptions inside;
        inside.status_from_inside = c.from_inside;
        Process q;
        std::string why;
        ASSERT_EQ(process_start(q, helper, process_inside_command(helper, InsideLimits{16, 0}, {"sh", "-c", c.script}),
                                why, inside),
                  0)
            << why;
        std::string errors;
        read_all(q, &errors);
        process_end(q, 10000, append_output, &errors);
        EXPECT_EQ(process_describe_exit(q), c.exit) << c.script << ": " << errors;
    }
    // Its limits hold for the program it starts, not for itself.
    Process q;
    std::string why, inner_errors;
    ASSERT_EQ(process_start(q, helper,
                            process_inside_command(helper, InsideLimits{16, 64 << 20},
                                                   {"sh", "-c", "echo $(ulimit -d) $(ulimit -p)"}),
                            why),
              0)
        << why;
    EXPECT_EQ(read_all(q, &inner_errors), "65536 16\n") << inner_errors;
    process_end(q, 10000, append_output, &inner_errors);
}

TEST(ProcessLimits, NoChildLeavesACoreFile) {
    // Allow cores here as far as we may, so that only the child's own limit
    // keeps one from being written.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
    rlimit most{saved.rlim_max, saved.rlim_max};
    setrlimit(RLIMIT_CORE, &most);
    char dir[] = "/tmp/scuttel-core-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ProcessOptions options;
    options.working_directory = dir;
    Process p;
    std::string why;
    ASSERT_EQ(process_start(p, "process_probe", {"process_probe", "abort"}, why, options), 0) << why;
    read_all(p);
    process_end(p, 10000, nullptr, nullptr);
    setrlimit(RLIMIT_CORE, &saved);
    EXPECT_EQ(process_describe_exit(p), "was killed by signal 6 (SIGABRT)");
    EXPECT_FALSE(WCOREDUMP(p.status));
    DIR* folder = opendir(dir);
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> files;
    while (dirent* entry = readdir(folder)) {
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            files.push_back(entry->d_name);
    }
    closedir(folder);
    EXPECT_TRUE(files.empty()) << files.front();
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST(ProcessWaits, WaitingForRoomKeepsCopyingStandardError) {
    // The child floods its standard error before it reads any of its input:
    // a wait for room in its input that left the flood in its pipe would
    // wait for ever.
    constexpr size_t FLOOD = 1000000;
    Process p = start_sh("head -c " + std::to_string(FLOOD) + " /dev/zero >&2; exec cat >/dev/null");
    std::string errors;
    std::string block(65536, 'x');
    while (process_write_some(p, block.data(), block.size()) > 0) {
    }
    Watchdog watchdog(30);
    EXPECT_EQ(process_wait_writable(p, watchdog.waker, append_output, &errors), 1);
    EXPECT_GE(errors.size(), FLOOD - 65536);
    process_end(p, 0, append_output, &errors);
    EXPECT_EQ(errors.size(), FLOOD);
}

// Runs call on a thread of its own and interrupts it every two
// milliseconds until it returns; returns what it returned.
template <class Call>
int64_t interrupted(Call call) {
    process_interrupt_install();
    std::atomic<bool> returned{false};
    int64_t result = 0;
    std::thread waiting([&] {
        result = call();
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // well into its wait
    while (!returned) {
        process_interrupt(waiting.native_handle());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waiting.join();
    return result;
}

TEST(ProcessDirect, AReadOrAWaitForRoomLeavesOnTheInterrupt) {
    Process p = start_sh("exec sleep 30");
    ASSERT_TRUE(process_block_requests(p));
    char b;
    EXPECT_EQ(interrupted([&] { return process_read_direct(p, &b, 1); }), PROCESS_WOKEN);
    std::string block(65536, 'x');
    while (process_write_some(p, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(interrupted([&] { return int64_t{process_wait_writable_direct(p)}; }), PROCESS_WOKEN);
    EXPECT_EQ(process_read_ready(p, &b, 1), 0);  // nothing there: no wait
    process_end(p, 0, nullptr, nullptr);
}

TEST(ProcessDirect, TheWatcherCopiesStandardErrorAndTellsOfTheExitWhileTheReaderReads) {
    // The child floods its standard error, leaves a daemon holding its
    // output and exits: the watcher copies the flood and sees the exit, the
    // daemon is ended with it, and so the reader's read ends without help.
    std::string mark = process_mark_new();
    Process p = start_sh("echo out; head -c 200000 /dev/zero >&2; " + process_mark_daemon(mark) + "exit 3",
                         marked_options(mark));
    ASSERT_TRUE(process_block_requests(p));
    Watchdog watchdog(30);
    std::string errors;
    int32_t watched = 0;
    std::thread watcher([&] { watched = process_watch(p, watchdog.waker, append_output, &errors); });
    std::string out;
    char buffer[512];
    int64_t n;
    while ((n = process_read_direct(p, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    watcher.join();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(out, "out\n");
    EXPECT_EQ(watched, 1);
    EXPECT_EQ(errors.size(), 200000u);
    process_end(p, 5000, append_output, &errors);
    EXPECT_EQ(process_describe_exit(p), "exited with status 3");
    EXPECT_EQ(process_mark_count(mark), 0);
}

// The test is a subreaper while its reaper lives.
TEST(ProcessSubreaper, ReapsWhatIsOrphanedToIt) {
    ProcessReaper reaper;
    ASSERT_TRUE(process_become_subreaper(reaper));
    ProcessOptions options;
    options.reaper = &reaper;
    // The shell's background job outlives the shell and so becomes ours.
    char path[] = "/tmp/scuttel-orphan-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_EQ(std::system(("sleep 0.01 & echo $! > " + std::string(path)).c_str()), 0);
    pid_t orphan = 0;
    std::ifstream(path) >> orphan;
    unlink(path);
    ASSERT_GT(orphan, 0);
    for (int i = 0; i < 2000 && process_tree_state(orphan) != 'Z'; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(process_tree_state(orphan), 'Z');
    Process p = start_sh("exit 0", options);
    read_all(p);
    process_end(p, 1000, nullptr, nullptr);
    EXPECT_EQ(process_describe_exit(p), "exited with status 0");
    EXPECT_EQ(process_tree_state(orphan), 0);
}

TEST(ProcessSubreaper, EndsWhatAKilledHelperLeftToIt) {
    // A child that kills its own helper dies with it; what it put in a
    // session of its own comes to us and is ended here.
    ProcessReaper reaper;
    ASSERT_TRUE(process_become_subreaper(reaper));
    std::string mark = process_mark_new();
    ProcessOptions options = marked_options(mark);
    options.reaper = &reaper;
    Process p = start_sh("read go; setsid sleep 1000 & echo started; kill -KILL $PPID", options);
    ASSERT_EQ(process_write_some(p, "go\n", 3), 3);
    Watchdog watchdog(30);
    EXPECT_EQ(read_all(p, nullptr, watchdog.waker), "started\n");
    process_end(p, 0, nullptr, nullptr);
    EXPECT_EQ(process_describe_exit(p), "was killed by signal 9 (SIGKILL)");
    EXPECT_EQ(process_mark_count(mark), 0);
}

}  // namespace
