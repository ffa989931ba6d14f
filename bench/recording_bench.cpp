// What a recording costs a run at full speed: scuttel run of 200,000 moves
// with --record against the same run without, both as processes, as a user
// would start them. The program is its own controller ("--controller N").
// ratio: requests per second recorded over unrecorded, as the scheduler
// places the processes; time_ratio: the time of a recorded run over an
// unrecorded one with both processes on one CPU, where a round trip is
// cheapest and the recording's share the largest (goal: at most 1.05).

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The same on the CPU this program runs on, the children pinned there too;
// the medians of each.
void BM_RecordedAgainstUnrecordedOnOneCpu(benchmark::State& state) {
    cpu_set_t before, one;
    sched_getaffinity(0, sizeof before, &before);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    std::vector<double> plain, recorded;
    for (auto _ : state) {
        plain.push_back(run_seconds(false));
        recorded.push_back(run_seconds(true));
    }
    sched_setaffinity(0, sizeof before, &before);
    unlink(recording_path().c_str());
    std::sort(plain.begin(), plain.end());
    std::sort(recorded.begin(), recorded.end());
    state.counters["time_ratio"] = recorded[recorded.size() / 2] / plain[plain.size() / 2];
}

}  // namespace

BENCHMARK(BM_Unrecorded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Recorded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordedAgainstUnrecorded)->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordedAgainstUnrecordedOnOneCpu)->Iterations(7)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::main(argc, argv); }
