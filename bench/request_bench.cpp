// A controller that sends one endless request line: how much memory the
// simulator spends on it, and how soon a stop ends the run while the reader
// is inside it (the goal: flat memory, and at most 100 ms). The program is
// its own controller: started with "--flood BYTE MB" it writes "c", then MB
// megabytes of BYTE without a line end, says "sent" on standard error and
// waits to be ended.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "bench/bench_controller.h"
#include "link/run.h"
#include "maze/maze.h"

namespace {

int flood(char fill, long megabytes) {
    char block[65536];
    std::memset(block, fill, sizeof block);
    if (write(1, "c", 1) != 1)
        return 1;
    for (long i = 0; i < megabytes * 16; i++) {
        size_t done = 0;
        while (done < sizeof block) {
            ssize_t n = write(1, block + done, sizeof block - done);
            if (n <= 0)
                return 1;
            done += static_cast<size_t>(n);
        }
    }
    if (write(2, "sent\n", 5) != 5)
        return 1;
    pause();
    return 0;
}

// The peak resident size of this process so far, in MB.
double peak_rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

std::atomic<bool> sent{false};

void heard(void*, const char* bytes, size_t size) {
    if (std::string(bytes, size).find("sent") != std::string::npos)
        sent = true;
}

// One run: the controller floods MB megabytes of fill; then the run is
// stopped. Gives the growth of the peak RSS and how long the stop took.
void flood_run(char fill, long megabytes, double& rss_growth_mb, double& stop_ms, bool wait_for_all) {
    auto maze = maze_create(20, 15);
    RunHooks hooks;
    hooks.controller_output = heard;
    RunPtr engine(run_create(hooks));
    ControllerRun& run = *engine;
    sent = false;
    double before = peak_rss_mb();
    run_start(run, *maze, bench::self_path(), {"--flood", std::string(1, fill), std::to_string(megabytes)});
    if (wait_for_all) {
        while (!sent)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the reader is deep inside
    }
    auto start = std::chrono::steady_clock::now();
    run_stop(run);
    stop_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rss_growth_mb = peak_rss_mb() - before;
    run_quit(run);
}

// A 1 GB line of blanks, then of digits: the reader reads it all.
void BM_GigabyteLine(benchmark::State& state) {
    char fill = state.range(0) == 0 ? ' ' : '7';
    double growth = 0, stop = 0;
    for (auto _ : state)
        flood_run(fill, 1024, growth, stop, true);
    state.counters["rss_growth_mb"] = growth;
    state.counters["stop_ms"] = stop;
}

// A stop while the line still flows.
void BM_StopInsideALine(benchmark::State& state) {
    char fill = state.range(0) == 0 ? ' ' : '7';
    double growth = 0, stop = 0, worst = 0;
    for (auto _ : state) {
        flood_run(fill, 100000, growth, stop, false);
        worst = std::max(worst, stop);
    }
    state.counters["worst_stop_ms"] = worst;
}

}  // namespace

BENCHMARK(BM_GigabyteLine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StopInsideALine)->Arg(0)->Arg(1)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--flood") == 0)
        return flood(argv[2][0], std::atol(argv[3]));
    return bench::main(argc, argv);
}
