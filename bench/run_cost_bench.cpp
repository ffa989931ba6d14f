// A run's fixed cost: starting the controller through the run engine (its
// helper, pipes and threads), serving its done request and ending it all,
// against starting /bin/true and waiting for it (goal: at most 1.5 times).
// The controller does nothing but send "d 0", so the run costs what the
// engine adds to one program's start.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/scuttel_process.h"
#include "link/run.h"
#include "maze/maze.h"

namespace {

constexpr int RUNS = 200;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One run of the done controller, from run_start to the run's end.
double run_seconds(ControllerRun& run, Maze& maze, const std::string& controller) {
    const auto start = std::chrono::steady_clock::now();
    run_start(run, maze, controller, {});
    run_wait_idle(run, run_clock_ms() + 60000);
    run_quit(run);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RunAgainstTrue(benchmark::State& state) {
    const std::string controller = bench::program_folder() + "/done_controller";
    auto maze = maze_create(20, 15);
    RunPtr engine(run_create(RunHooks{}));
    for (auto _ : state) {
        std::vector<double> ran;
        std::vector<double> plain;
        for (int i = 0; i < RUNS; ++i) {
            // Interleaved, so that a busy moment of the machine hits both.
            ran.push_back(run_seconds(*engine, *maze, controller));
            const bench::Spawned b = bench::spawn_timed("/bin/true", {"true"});
            if (run_outcome(*engine) != RunOutcome::Done || b.status != 0) {
                state.SkipWithError("the run or /bin/true failed");
                return;
            }
            plain.push_back(b.seconds);
        }
        state.SetIterationTime(median(ran));
        state.counters["ratio"] = median(ran) / median(plain);
        state.counters["run_ms"] = 1000 * median(ran);
        state.counters["true_ms"] = 1000 * median(plain);
    }
}

}  // namespace

BENCHMARK(BM_RunAgainstTrue)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
