// Requests per second at full speed (no animation, no window) through the
// real run code, beside a bare ping-pong of the same bytes between two
// processes over two pipes. The program is its own controller: started with
// "--controller N" it creates the scuttel, sends N moves and finishes.
//
// The run places its processes itself; the goal is that a run, with no
// pinning by the user, makes at least 0.9 of the requests per second of the
// bare ping-pong pinned to one CPU, on the whole machine and on two of its
// CPUs (as taskset -c 0,1 gives).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_controller.h"
#include "link/run.h"
#include "maze/maze.h"
#include "os/process.h"

namespace {

constexpr int REQUESTS = 20000;

// The simulator side of the bare ping-pong: a line in, a canned reply out.
// Timed from the controller's start to its end, as the run is.
double bare_seconds(int requests, bool pinned = false) {
    // Pinned: both sides on the CPU this thread runs on (the controller
    // inherits it).
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    if (pinned) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    Process p;
    std::string why;
    auto start = std::chrono::steady_clock::now();
    process_start(p, bench::self_path(), {"link_bench", "--controller", std::to_string(requests)}, why);
    // Blocking reads and writes: nothing else is waited for.
    int in = p.request_fd, out = p.reply_fd;
    for (int fd : {in, out}) {
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    char buffer[4096];
    size_t have = 0;
    const char* reply = "m 0 1 0 0 0\n";
    for (;;) {
        ssize_t n = read(in, buffer + have, sizeof buffer - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
        if (buffer[have - 1] != '\n')
            continue;
        bool done = have >= 4 && std::memcmp(buffer + have - 4, "d 0\n", 4) == 0;
        have = 0;
        if (write(out, done ? "d 0\n" : reply, done ? 4 : std::strlen(reply)) < 0 || done)
            break;
    }
    process_end(p, 1000, nullptr, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sched_setaffinity(0, sizeof before, &before);
    return seconds;
}

double run_seconds(int requests) {
    auto maze = maze_create(20, 15);
    RunPtr engine(run_create(RunHooks{}));
    ControllerRun& run = *engine;
    auto start = std::chrono::steady_clock::now();
    run_start(run, *maze, bench::self_path(), {"--controller", std::to_string(requests)});
    run_wait_idle(run, run_clock_ms() + 600000);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run_quit(run);
    return seconds;
}

void BM_BarePingPong(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(bare_seconds(REQUESTS));
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(REQUESTS) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Run(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(run_seconds(REQUESTS));
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(REQUESTS) * state.iterations(), benchmark::Counter::kIsRate);
}

// Both in one go, alternating, so that a loaded machine weighs on both alike:
// the ratio of each repetition, and their least, median and largest. The
// goal is a median of at least 0.95.
void BM_RunAgainstBare(benchmark::State& state) {
    std::vector<double> ratios;
    for (auto _ : state) {
        double bare = bare_seconds(REQUESTS);
        double ran = run_seconds(REQUESTS);
        ratios.push_back(bare / ran);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_max"] = ratios.back();
}

// The run as the scheduler and the run place it against the bare ping-pong
// pinned to one CPU, alternating; on every CPU of the machine (0) or on its
// first two (2). The goal is a median of at least 0.9.
void BM_RunAgainstPinnedBare(benchmark::State& state) {
    cpu_set_t before;
    sched_getaffinity(0, sizeof before, &before);
    if (state.range(0) == 2) {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &before)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        sched_setaffinity(0, sizeof two, &two);
    }
    std::vector<double> ratios;
    for (auto _ : state) {
        double bare = bare_seconds(REQUESTS, true);
        double ran = run_seconds(REQUESTS);
        ratios.push_back(bare / ran);
    }
    sched_setaffinity(0, sizeof before, &before);
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_max"] = ratios.back();
    state.SetLabel(state.range(0) == 2 ? "two CPUs" : "every CPU");
}

}  // namespace

BENCHMARK(BM_RunAgainstPinnedBare)->Arg(0)->Arg(2)->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePingPong)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Run)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunAgainstBare)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::main(argc, argv); }
