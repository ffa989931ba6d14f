#include "link/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "maze/maze.h"
#include "os/cpu_place.h"
#include "sim/scuttel.h"
#include "tests/process_marks.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace {

// What the hooks of one run saw: their context.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::string output;
    int results = 0;
    RunResult result;
    int errors = 0;
    int32_t error_code = 0;
    std::string detail;
    std::vector<std::string> exits;
    ControllerRun* run = nullptr;  // for the observers that wait in it

    void note(const std::string& call) {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back(call);
    }
};

Seen& seen_of(void* context) { return *static_cast<Seen*>(context); }

const char* outcome_name(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Done:
        return "done";
    case RunOutcome::Error:
        return "error";
    case RunOutcome::Stopped:
        return "stopped";
    case RunOutcome::Limit:
        return "limit";
    default:
        return "none";
    }
}

RunHooks recording_hooks(Seen& seen) {
    RunHooks hooks;
    hooks.context = &seen;
    hooks.set_running = [](void* context, bool running) { seen_of(context).note(running ? "running" : "idle"); };
    hooks.report_error = [](void* context, int32_t code, const char* detail, const char*) {
        Seen& seen = seen_of(context);
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.calls.push_back("error " + std::to_string(code));
        seen.errors++;
        seen.error_code = code;
        seen.detail = detail;
    };
    hooks.show_result = [](void* context, const RunResult& result) {
        Seen& seen = seen_of(context);
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.calls.push_back("result");
        seen.results++;
        seen.result = result;
    };
    hooks.ended = [](void* context, RunOutcome outcome) {
        seen_of(context).note(std::string("ended ") + outcome_name(outcome));
    };
    hooks.controller_output = [](void* context, const char* bytes, size_t size) {
        Seen& seen = seen_of(context);
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.output.append(bytes, size);
    };
    hooks.controller_exited = [](void* context, const char*, const char* description) {
        Seen& seen = seen_of(context);
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.exits.push_back(description);
    };
    return hooks;
}

// Small controllers, written as shell scripts into a folder of the test's own.
class RunTest : public testing::Test {
protected:
    void SetUp() override {
        maze = maze_create(20, 15);
        use(recording_hooks(seen));
    }
    // The run ends before its folder goes.
    void TearDown() override { run.reset(); }
    // A fresh run with hooks, for the rest of the test.
    void use(const RunHooks& hooks) {
        run.reset(run_create(hooks));
        ASSERT_TRUE(run);
        seen.run = run.get();
    }
    void forget() {
        std::lock_guard<std::mutex> guard(seen.mutex);
        seen.calls.clear();
        seen.output.clear();
        seen.results = seen.errors = 0;
        seen.result = RunResult{};
        seen.error_code = 0;
        seen.detail.clear();
        seen.exits.clear();
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(seen.mutex);
        return seen.calls;
    }
    RunError error() const { return run_error(*run); }
    RunResult result() const { return run_result(*run); }
    std::string script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        std::string path = write_script(scratch.file(name), body);
        chmod(path.c_str(), mode);
        return path;
    }
    // Runs controller to its end, as the reader ends it.
    void run_through(const std::string& controller) {
        ASSERT_EQ(run_start(*run, *maze, controller, {}), 0);
        ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
    }
    void wait_for_output(const std::string& text) {
        for (int i = 0; i < 2000; i++) {
            {
                std::lock_guard<std::mutex> guard(seen.mutex);
                if (seen.output.find(text) != std::string::npos)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "no " << text << " from the controller";
    }

    ScratchFolder scratch{"run"};
    const std::string folder = scratch.path().string();
    Seen seen;
    std::unique_ptr<Maze> maze;
    RunPtr run;
};

// A process that was sent SIGKILL is gone once it is reaped or a zombie.
bool dead(pid_t pid) {
    for (int i = 0; i < 400; i++) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return true;
        size_t paren = line.rfind(')');
        if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(RunTest, SampleControllerWandersARandomMazeWithoutACrash) {
    std::srand(7);
    maze_generate(*maze, random_source, 0.75f, 500, 8);
    run_through("cscuttel");
    EXPECT_EQ(error().code, 0) << error().detail;
    EXPECT_EQ(result().moves_made, 50);
    EXPECT_EQ(result().crashes_against_walls, 0);
    EXPECT_EQ(seen.results, 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"running", "idle", "result", "ended done"}));
    EXPECT_FALSE(run_active(*run));
}

struct Failing {
    const char* name;
    const char* body;
    int32_t code;
    const char* detail;  // a part of it
};

TEST_F(RunTest, AMisbehavingControllerEndsTheRunWithItsError) {
    const Failing cases[] = {
        {"exits early", "printf 'c\\n'; read reply; exit 3\n", -8,
         "request 2: the request stream ended (the controller exited with status 3)"},
        {"writes garbage", "printf 'hello\\n'; read reply\n", -6, "request 1 'hello': no request starts with 'h'"},
        {"names another id", "printf 'c\\n'; read reply; printf 'm 3\\n'; read reply\n", -6,
         "request 2 'm 3': no scuttel with id 3"},
        {"ends inside a request", "printf 'c\\nt 0'; read reply\n", -8,
         "request 2 't 0': the request stream ended inside the request"},
    };
    for (const Failing& c : cases) {
        forget();
        run_through(script("ctl", c.body));
        EXPECT_EQ(error().code, c.code) << c.name;
        EXPECT_NE(error().detail.find(c.detail), std::string::npos) << c.name << ": " << error().detail;
        EXPECT_EQ(seen.detail, error().detail) << c.name;
        // The message comes before the Result dialog.
        EXPECT_EQ(calls(), (std::vector<std::string>{"running", "idle", "error " + std::to_string(c.code), "result",
                                                     "ended error"}))
            << c.name;
    }
}

// The console says how a controller ended by itself; one that the run ends
// was not ended by itself.
TEST_F(RunTest, TellsHowAControllerEndedByItself) {
    struct Case {
        const char* body;
        std::vector<std::string> exits;
    };
    const Case cases[] = {
        {"printf 'c\\n'; read reply; exit 3\n", {"exited with status 3"}},
        {"printf 'c\\n'; read reply; kill -SEGV $$\n", {"was killed by signal 11 (SIGSEGV)"}},
        {"printf 'c\\n'; read reply; exec sleep 100\n", {}},
        // After the done request the end is the normal one, whether the
        // controller has gone yet or not: never a line, every time.
        {"printf 'c\\n'; read reply; printf 'd 0\\n'; read reply; exit 0\n", {}},
        {"printf 'c\\n'; read reply; printf 'd 0\\n'; read reply; exit 5\n", {}},
    };
    // Five times each: a line that comes and goes with the timing is wrong.
    for (int repeat = 0; repeat < 5; repeat++) {
        for (const Case& c : cases) {
            forget();
            ASSERT_EQ(run_start(*run, *maze, script("ctl", c.body), {}), 0);
            if (c.exits.empty() && std::string(c.body).find("sleep") != std::string::npos) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                run_stop(*run);
            }
            ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
            EXPECT_EQ(seen.exits, c.exits) << c.body;
        }
    }
}

TEST_F(RunTest, KeepsTheCountersOfARunThatFailed) {
    run_through(script("ctl",
                       "printf 'c\\n'; read r; printf 'm 0\\n'; read r; printf 'm 0\\n'; read r; "
                       "printf 'x\\n'; read r\n"));
    EXPECT_EQ(error().code, -6);
    EXPECT_EQ(seen.result.moves_made, 2);
    EXPECT_EQ(seen.result.score, -2);
}

TEST_F(RunTest, AControllerThatCannotStartIsReportedWithoutResult) {
    std::string plain = script("plain", "exit 0\n", 0644);
    struct Case {
        std::string path;
        const char* why;
    };
    const Case cases[] = {
        {folder + "/missing", "No such file or directory"},
        {plain, "not executable"},
        {folder, "not a regular file"},
        {"no-such-controller-anywhere", "no program of that name"},
    };
    for (const Case& c : cases) {
        forget();
        EXPECT_EQ(run_start(*run, *maze, c.path, {}), -9) << c.path;
        EXPECT_EQ(calls(), (std::vector<std::string>{"running", "idle", "error -9"})) << c.path;
        EXPECT_NE(seen.detail.find(c.why), std::string::npos) << seen.detail;
        EXPECT_FALSE(run_active(*run));
    }
    // The next start works.
    forget();
    run_through("cscuttel");
    EXPECT_EQ(error().code, 0);
}

TEST_F(RunTest, AFileNameWithShellCharactersIsNeverRunThroughAShell) {
    std::string marker = folder + "/ran";
    std::string odd = folder + "/x; touch " + marker;
    EXPECT_EQ(run_start(*run, *maze, odd, {}), -9);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(RunTest, StopEndsAQuietRunWithItsResultAndNoMessage) {
    const char* bodies[] = {
        "exec sleep 100\n",                                                    // never writes
        "printf 'c\\n'; while :; do printf 'm 0\\n'; done\n",                  // never reads
        "printf 'c\\n'; while :; do printf 'm 0\\n'; echo noise >&2; done\n",  // and floods stderr
        "printf 'c\\n'; read r; printf 'm 0\\n'; read r; exec sleep 100\n",    // stops halfway
    };
    for (const char* body : bodies) {
        forget();
        ASSERT_EQ(run_start(*run, *maze, script("ctl", body), {}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(run_stop(*run)) << body;
        EXPECT_TRUE(run_wait_idle(*run, run_clock_ms()));
        EXPECT_EQ(seen.errors, 0) << body;
        EXPECT_EQ(seen.results, 1) << body;
        EXPECT_EQ(error().code, 0);
        EXPECT_FALSE(run_stop(*run));  // nothing left to stop
    }
}

TEST_F(RunTest, QuitAbandonsTheRunWithoutResult) {
    ASSERT_EQ(run_start(*run, *maze, script("ctl", "echo $$ >&2; printf 'c\\n'; read r; exec sleep 100\n"), {}), 0);
    wait_for_output("\n");
    pid_t pid = std::atoi(seen.output.c_str());
    run_quit(*run);
    EXPECT_EQ(calls(), (std::vector<std::string>{"running"}));
    EXPECT_FALSE(run_active(*run));
    EXPECT_TRUE(dead(pid));
}

TEST_F(RunTest, EndingTheControllerEndsWhatItForked) {
    struct Case {
        const char* body;
        int32_t code;
    };
    const Case cases[] = {
        // Finishes, leaving a child behind that holds the pipes.
        {"sleep 100 & echo $! >&2; printf 'c\\n'; read r; printf 'd 0\\n'; read r; exit 0\n", 0},
        // Exits at once; only its child holds the pipes, which must not keep the run alive.
        {"sleep 100 & echo $! >&2; exit 0\n", -8},
    };
    for (const Case& c : cases) {
        forget();
        run_through(script("ctl", c.body));
        EXPECT_EQ(error().code, c.code) << c.body << error().detail;
        pid_t child = std::atoi(seen.output.c_str());
        ASSERT_GT(child, 0);
        EXPECT_TRUE(dead(child)) << c.body;
    }
}

// A run keeps its controller on the reader's CPU while it only answers
// requests; one that computes on four threads gets the CPUs for them, within
// a look or two at its waits: every one of its threads may run on every CPU
// of the test by the end.
TEST_F(RunTest, AControllerThatComputesOnFourThreadsGetsTheCpusForThem) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int cpus = CPU_COUNT(&allowed);
    if (cpus < 2)
        GTEST_SKIP() << "one CPU: there is nothing to place";
    auto children_seconds = [] {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    const double before = children_seconds();
    // Enough requests for the run to place it first.
    const std::string requests = std::to_string(CPU_PLACE_AFTER + 1);
    ASSERT_EQ(run_start(*run, *maze, "process_probe", {"busy", "4", "600", requests}), 0);
    ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
    const double cpu = children_seconds() - before;  // the helper's, with the controller's it waited for
    const double wall = static_cast<double>(run_elapsed_ms(*run)) / 1000;
    {
        std::lock_guard<std::mutex> guard(seen.mutex);
        EXPECT_NE(seen.output.find("cpus " + std::to_string(cpus) + "\n"), std::string::npos) << seen.output;
    }
    // And its time, loosely, where the machine has CPUs to spare: kept on
    // one CPU it could never get more than one CPU's time.
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    if (cpus >= 4 && load + 4 < cpus) {
        EXPECT_GT(cpu / wall, 1.5) << cpu << " s of CPU in " << wall << " s at a load of " << load;
    }
}

TEST_F(RunTest, PassesAFloodOnStandardErrorThrough) {
    run_through(script("ctl",
                       "i=0; while [ $i -lt 3000 ]; do echo 0123456789012345678901234567890123456789 >&2; "
                       "i=$((i+1)); done; printf 'c\\n'; read r; echo done >&2; printf 'd 0\\n'; read r\n"));
    EXPECT_EQ(error().code, 0) << error().detail;
    EXPECT_EQ(seen.output.size(), 3000u * 41 + 5);
}

// The controller sends far more requests than the reply pipe holds
// replies for, then floods its standard error before it reads any reply:
// while the reader waits for room for its replies it must keep taking the
// flood, or both wait for each other for ever.
TEST_F(RunTest, StandardErrorFlowsWhileTheReaderWaitsForRoomForItsReplies) {
    run_through(script("ctl",
                       "printf 'c\\n'; i=0; while [ $i -lt 8000 ]; do printf 'm 0\\n'; i=$((i+1)); done\n"
                       "head -c 1000000 /dev/zero >&2\n"
                       "printf 'd 0\\n'; exec cat >/dev/null\n"));
    EXPECT_EQ(error().code, 0) << error().detail;
    EXPECT_EQ(seen.output.size(), 1000000u);
}

TEST_F(RunTest, ADoneWhoseReplyIsNeverReadEndsAfterAWhile) {
    run_through(script("ctl", "printf 'c\\nd 0\\n'; exec sleep 100\n"));
    EXPECT_EQ(error().code, 0);
    EXPECT_EQ(seen.results, 1);
}

TEST_F(RunTest, TheFirstThreadToClaimTheEndEndsTheRun) {
    std::string ctl = script("ctl", "printf 'c\\nm 0\\nd 0\\n'; read a; read b; read c\n");
    std::mt19937 random(3);
    int stopped = 0;
    for (int i = 0; i < 40; i++) {
        forget();
        ASSERT_EQ(run_start(*run, *maze, ctl, {}), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        bool by_stop = run_stop(*run);
        stopped += by_stop;
        ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
        run_quit(*run);
        // One end, with one result, and no message: the stop's own broken
        // pipe goes unreported.
        EXPECT_EQ(seen.results, 1);
        EXPECT_EQ(seen.errors, 0);
        std::vector<std::string> c = calls();
        EXPECT_EQ(std::count(c.begin(), c.end(), "idle"), 1);
        EXPECT_EQ(error().code, 0);
    }
    RecordProperty("ended_by_stop", stopped);
}

// The animation's wait: the observer of a run sleeps in it on Created.
std::atomic<int> waits_begun{0};
std::atomic<int> waits_interrupted{0};
std::atomic<bool> stopping_seen{false};
std::atomic<int> traced_replies{0};

void waiting_observer(void* context, Scuttel&, ScuttelEvent event, int32_t) {
    if (event != ScuttelEvent::Created)
        return;
    ControllerRun& run = *seen_of(context).run;
    waits_begun++;
    if (!run_wait(run, run_clock_ms() + 60000))
        waits_interrupted++;
    stopping_seen = run_stopping(run);
}

TEST_F(RunTest, StopWakesTheAnimationAndPaintingGetsTheLockMeanwhile) {
    RunHooks hooks = recording_hooks(seen);
    hooks.observer = waiting_observer;
    hooks.trace = [](void*, TraceKind kind, const char*, size_t) {
        if (kind == TraceKind::Reply)
            traced_replies++;
    };
    use(hooks);
    ASSERT_EQ(run_start(*run, *maze, "cscuttel", {}), 0);
    while (waits_begun == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The reader sleeps inside the create request: the window can paint.
    run_lock(*run);
    EXPECT_TRUE(run_active(*run));
    run_unlock(*run);
    EXPECT_TRUE(run_stop(*run));
    EXPECT_EQ(waits_interrupted, 1);
    EXPECT_TRUE(stopping_seen);
    EXPECT_EQ(traced_replies, 0);  // the create request was never answered
    EXPECT_EQ(seen.results, 1);
    EXPECT_EQ(seen.errors, 0);
}

TEST(RunWait, SleepsUntilTheDeadlineOutsideARun) {
    RunPtr run(run_create(RunHooks{}));
    int64_t deadline = run_clock_ms() + 20;
    EXPECT_TRUE(run_wait(*run, deadline));
    EXPECT_GE(run_clock_ms(), deadline);
}

TEST(RunProcesses, NothingTheControllerStartedOutlivesTheRun) {
    struct Case {
        const char* what;
        const char* body;
        bool stop;     // the run is stopped; else it ends by itself
        int32_t code;  // how it ends
    };
    // Each controller also leaves a daemon with a clean environment,
    // found by the mark in its arguments.
    const Case cases[] = {
        // Its daemons hold the pipes, which must not keep the run alive.
        {"exits after starting a daemon", "setsid sleep 1000 & printf 'c\\n'; read r; exit 0\n", false, -8},
        {"finishes, leaving a daemon", "setsid sleep 1000 & printf 'c\\n'; read r; printf 'd 0\\n'; read r\n", false,
         0},
        // Its exec helper cannot end the daemon: the exit alone ends the run.
        {"exits after stopping its exec helper",
         "setsid sleep 1000 & printf 'c\\n'; read r; kill -STOP $PPID; exit 0\n", false, -8},
        {"is stopped while its daemon runs",
         "setsid sleep 1000 & printf 'c\\n'; read r; touch ready; exec sleep 1000\n", true, 0},
    };
    ScratchFolder scratch("run");
    const std::string dir = scratch.path().string();
    std::string controller = dir + "/ctl";
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    for (const Case& c : cases) {
        std::string mark = process_mark_new();
        write_script(controller, process_mark_daemon(mark) + c.body);
        ProcessOptions options;
        options.environment = {"SCUTTEL_TEST_MARK=" + mark};
        options.working_directory = dir;
        std::filesystem::remove(dir + "/ready");
        RunPtr run(run_create(RunHooks{}));
        ASSERT_NE(run, nullptr);
        ASSERT_EQ(run_start(*run, *maze, controller, {}, options), 0) << c.what;
        if (c.stop) {
            for (int i = 0; i < 2000 && !std::filesystem::exists(dir + "/ready"); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The exec helper, the controller and its two daemons.
            EXPECT_EQ(process_mark_count(mark), 4) << c.what;
            EXPECT_TRUE(run_stop(*run)) << c.what;
        }
        ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000)) << c.what;
        EXPECT_EQ(run_error(*run).code, c.code) << c.what << ": " << run_error(*run).detail;
        EXPECT_EQ(process_mark_count(mark), 0) << c.what;
    }
}

TEST_F(RunTest, AReaderThatCannotStartShowsOnlyItsError) {
    std::string ctl = script("ctl", "echo $$ >&2; exec sleep 100\n");
    run_refuse_next_thread(*run);
    EXPECT_EQ(run_start(*run, *maze, ctl, {}), ERROR_START_THREAD);
    EXPECT_EQ(calls(), (std::vector<std::string>{"running", "idle", "error -10"}));
    EXPECT_EQ(seen.results, 0);
    EXPECT_FALSE(run_active(*run));
    EXPECT_FALSE(run_has_reader(*run));
    EXPECT_EQ(run_outcome(*run), RunOutcome::Error);
    // The controller it had started is gone.
    pid_t pid = std::atoi(seen.output.c_str());
    if (pid > 0) {
        EXPECT_TRUE(dead(pid));
    }
    forget();
    run_through("cscuttel");
    EXPECT_EQ(error().code, 0);
}

// Quit while the reader ends the run by itself: each thread is done with
// the waker before it is closed (ThreadSanitizer watches the descriptor).
TEST_F(RunTest, QuitWhileTheReaderEndsTheRunByItself) {
    std::string ctl = script("ctl", "printf 'c\\nx\\n'; read a\n");
    std::mt19937 random(5);
    for (int i = 0; i < 40; i++) {
        forget();
        ASSERT_EQ(run_start(*run, *maze, ctl, {}), 0);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        run_quit(*run);
        EXPECT_FALSE(run_active(*run));
        EXPECT_FALSE(run_has_reader(*run));
    }
}

TEST_F(RunTest, TheRequestLimitEndsTheRunAsAStop) {
    run_set_request_limit(*run, 10);
    run_through(script("ctl", "printf 'c\\n'; read r; while :; do printf 'm 0\\n'; read r; done\n"));
    EXPECT_EQ(run_outcome(*run), RunOutcome::Limit);
    EXPECT_EQ(run_requests(*run), 10);
    EXPECT_EQ(error().code, 0);
    EXPECT_EQ(result().moves_made, 9);
    EXPECT_EQ(calls(), (std::vector<std::string>{"running", "idle", "result", "ended limit"}));
    // A run within the limit is not touched by it.
    forget();
    run_through(script("ctl", "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n"));
    EXPECT_EQ(run_outcome(*run), RunOutcome::Done);
    EXPECT_EQ(run_requests(*run), 2);
}

// What a run tells of its end: the outcome, the requests served, how the
// controller ended, the time it took and the request it was in the middle of.
TEST_F(RunTest, TellsHowEachRunEnded) {
    struct Case {
        const char* name;
        const char* body;
        bool stop;
        RunOutcome outcome;
        int64_t requests;
        const char* exit;
        const char* unfinished;
    };
    const Case cases[] = {
        {"done", "printf 'c\\n'; read r; printf 'd 0\\n'; read r; exec sleep 100\n", false, RunOutcome::Done, 2, "",
         ""},
        {"exits early", "printf 'c\\n'; read r; exit 3\n", false, RunOutcome::Error, 1, "exited with status 3", ""},
        {"ends inside a line", "printf 'c\\nt 0'; read r\n", false, RunOutcome::Error, 1, "exited with status 0",
         "t 0"},
        {"garbage", "printf 'c\\nhello\\n'; read r; exec sleep 100\n", false, RunOutcome::Error, 1, "", ""},
        {"stopped between requests", "printf 'c\\n'; read r; touch ready; exec sleep 100\n", true, RunOutcome::Stopped,
         1, "", ""},
        {"stopped inside a line", "printf 'c\\n'; read r; printf 'm 0'; touch ready; exec sleep 100\n", true,
         RunOutcome::Stopped, 1, "", "m 0"},
    };
    for (const Case& c : cases) {
        forget();
        std::remove((folder + "/ready").c_str());
        int64_t before = run_clock_ms();
        ASSERT_EQ(run_start(*run, *maze, script("ctl", "cd '" + folder + "'\n" + c.body), {}), 0) << c.name;
        if (c.stop) {
            for (int i = 0; i < 2000 && access((folder + "/ready").c_str(), F_OK) != 0; i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the bytes reach the reader
            EXPECT_TRUE(run_stop(*run)) << c.name;
        }
        ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000)) << c.name;
        int64_t took = run_clock_ms() - before;
        EXPECT_EQ(run_outcome(*run), c.outcome) << c.name;
        EXPECT_EQ(run_requests(*run), c.requests) << c.name;
        EXPECT_EQ(run_controller_exit(*run), c.exit) << c.name;
        EXPECT_EQ(run_unfinished_request(*run), c.unfinished) << c.name;
        EXPECT_GT(run_elapsed_ms(*run), 0) << c.name;
        EXPECT_LE(run_elapsed_ms(*run), took) << c.name;
    }
}

// Eight runs at once in one process, each on a maze of its own with a
// sample controller of its own seed, each with the result (and the maze
// afterwards) it has when it runs alone.
TEST(RunsSideBySide, EightRunsAtOnceEachEndAsAlone) {
    constexpr int RUNS = 8;
    struct Lane {
        std::unique_ptr<Maze> alone, together;
        RunResult result_alone, result_together;
        RunError error_alone, error_together;
        std::string output;
    };
    std::vector<Lane> lanes(RUNS);
    for (int i = 0; i < RUNS; i++) {
        std::srand(static_cast<unsigned>(100 + i));
        lanes[i].alone = maze_create(20, 15);
        maze_generate(*lanes[i].alone, random_source, 0.5f, 300, 8);
        lanes[i].together = std::make_unique<Maze>(*lanes[i].alone);
    }
    auto play = [](Lane& lane, Maze& maze, int seed, RunResult& result, RunError& error) {
        RunHooks hooks;
        hooks.context = &lane;
        hooks.controller_output = [](void* context, const char* bytes, size_t size) {
            static_cast<Lane*>(context)->output.append(bytes, size);
        };
        RunPtr run(run_create(hooks));
        ProcessOptions options;
        options.environment = {"SCUTTEL_SEED=" + std::to_string(seed)};
        if (run_start(*run, maze, "cscuttel", {}, options) != 0)
            return;
        run_wait_idle(*run, run_clock_ms() + 60000);
        run_quit(*run);
        result = run_result(*run);
        error = run_error(*run);
    };
    for (int i = 0; i < RUNS; i++)
        play(lanes[i], *lanes[i].alone, i + 1, lanes[i].result_alone, lanes[i].error_alone);
    std::vector<std::thread> threads;
    for (int i = 0; i < RUNS; i++) {
        threads.emplace_back(
            [&, i] { play(lanes[i], *lanes[i].together, i + 1, lanes[i].result_together, lanes[i].error_together); });
    }
    for (std::thread& t : threads)
        t.join();
    std::set<int32_t> scores;
    for (int i = 0; i < RUNS; i++) {
        const Lane& lane = lanes[i];
        EXPECT_EQ(lane.error_alone.code, 0) << i << ": " << lane.error_alone.detail;
        EXPECT_EQ(lane.error_together.code, 0) << i << ": " << lane.error_together.detail;
        EXPECT_EQ(lane.result_together.corn_collected, lane.result_alone.corn_collected) << i;
        EXPECT_EQ(lane.result_together.moves_made, lane.result_alone.moves_made) << i;
        EXPECT_EQ(lane.result_together.crashes_against_walls, lane.result_alone.crashes_against_walls) << i;
        EXPECT_EQ(lane.result_together.score, lane.result_alone.score) << i;
        EXPECT_EQ(lane.together->cells, lane.alone->cells) << i;
        EXPECT_EQ(lane.output, "") << i;
        scores.insert(lane.result_alone.score);
    }
    // The lanes differ from each other, so a result that went to the wrong
    // run would show.
    EXPECT_GT(scores.size(), 1u);
}

// A thousand runs made, started and ended in one process leave the
// descriptors and the threads as they were.
TEST(RunsOneAfterAnother, AThousandRunsLeaveNothingBehind) {
    auto maze = maze_create(20, 15);
    // One run first: a sanitizer's runtime starts a thread of its own once
    // the process has had a second thread.
    {
        RunPtr run(run_create(RunHooks{}));
        ASSERT_EQ(run_start(*run, *maze, "cscuttel", {}), 0);
    }
    const size_t descriptors = open_descriptors();
    const size_t threads = thread_count();
    int done = 0;
    for (int i = 0; i < 1000; i++) {
        RunPtr run(run_create(RunHooks{}));
        ASSERT_TRUE(run);
        ASSERT_EQ(run_start(*run, *maze, "cscuttel", {}), 0) << i;
        switch (i % 4) {
        case 0:  // to its end, then a fresh start of the same run
            run_wait_idle(*run, run_clock_ms() + 60000);
            done += run_outcome(*run) == RunOutcome::Done;
            ASSERT_EQ(run_start(*run, *maze, "cscuttel", {}), 0) << i;
            run_wait_idle(*run, run_clock_ms() + 60000);
            break;
        case 1:  // stopped at once
            run_stop(*run);
            break;
        case 2:  // abandoned at once
            run_quit(*run);
            break;
        default:  // destroyed while it runs
            break;
        }
    }
    EXPECT_EQ(done, 250);
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(thread_count(), threads);
}

}  // namespace
