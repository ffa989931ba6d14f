// What a recording costs a run at full speed: scuttel run of 200,000 moves
// with --record against the same run without, both as processes, as a user
// would start them. The program is its own controller ("--controller N").
// The goal is a ratio of at least 0.9 (requests per second recorded over
// unrecorded).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_controller.h"
#include "bench/scuttel_process.h"

namespace {

constexpr int MOVES = 200000;

std::string recording_path() { return "/tmp/scuttel-recording-bench-" + std::to_string(getpid()) + ".scuttelrec"; }

double run_seconds(bool record) {
    std::vector<std::string> args = {"scuttel", "run"};
    if (record) {
        args.push_back("--record");
        args.push_back(recording_path());
    }
    args.insert(args.end(), {"--", bench::self_path(), "--controller", std::to_string(MOVES)});
    bench::Spawned ran = bench::spawn_timed(bench::program_folder() + "/scuttel", args);
    if (ran.status != 0)
        std::fprintf(stderr, "scuttel run ended with wait status %d\n", ran.status);
    return ran.seconds;
}

void BM_Unrecorded(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(run_seconds(false));
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(MOVES + 2) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Recorded(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(run_seconds(true));
    struct stat st {};
    stat(recording_path().c_str(), &st);
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(MOVES + 2) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["file_mb"] = static_cast<double>(st.st_size) / 1e6;
    unlink(recording_path().c_str());
}

// Both in one go, alternating, so that a loaded machine weighs on both alike.
void BM_RecordedAgainstUnrecorded(benchmark::State& state) {
    double plain = 0, recorded = 0;
    for (auto _ : state) {
        plain += run_seconds(false);
        recorded += run_seconds(true);
    }
    unlink(recording_path().c_str());
    state.counters["ratio"] = plain / recorded;
}

}  // namespace

BENCHMARK(BM_Unrecorded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Recorded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordedAgainstUnrecorded)->Iterations(6)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::main(argc, argv); }
