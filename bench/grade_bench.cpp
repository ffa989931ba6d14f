// 64 runs of cscuttel on a 20 x 15 maze: through scuttel grade -j 1, through
// 64 scuttel run processes in a shell loop, and through scuttel grade -j 8.
// The goals: grade -j 1 takes at most 1.2 times the loop ("overhead"), and
// -j 8 is at least 6 times faster than -j 1 on 8 cores or more ("speedup").

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int RUNS = 64;

// A scratch folder with the maze and a suite of RUNS cases on it, each with
// its own seed, so that the loop can make the same runs.
struct Scratch {
    fs::path dir;
    Scratch() {
        char pattern[] = "/tmp/scuttel-grade-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::system(
            ("'" SCUTTEL_BIN "/scuttel' generate --seed 1 --size 20x15 -o '" + (dir / "maze.maz").string() + "'")
                .c_str());
        std::ofstream suite(dir / "suite.toml");
        for (int i = 1; i <= RUNS; i++)
            suite << "[[case]]\nname = \"run" << i << "\"\nmaze = \"maze.maz\"\nseed = " << i
                  << "\npass = { end = \"any\" }\n";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

double seconds_of(const std::string& command) {
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double grade_seconds(int jobs) {
    std::string d = scratch().dir.string();
    return seconds_of("cd '" + d + "' && '" SCUTTEL_BIN "/scuttel' grade -j " + std::to_string(jobs) +
                      " suite.toml '" SCUTTEL_BIN "/cscuttel' >/dev/null");
}

double loop_seconds() {
    std::string d = scratch().dir.string();
    return seconds_of("cd '" + d + "' && for i in $(seq " + std::to_string(RUNS) +
                      "); do SCUTTEL_SEED=$i '" SCUTTEL_BIN
                      "/scuttel' run --json --timeout 10 --maze maze.maz '" SCUTTEL_BIN
                      "/cscuttel' >/dev/null || exit 1; done");
}

void BM_GradeJ1(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(grade_seconds(1));
}

void BM_RunLoop(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(loop_seconds());
}

void BM_GradeJ8(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(grade_seconds(8));
}

// All three in one go, alternating, so that a loaded machine weighs on each alike.
void BM_GradeRatios(benchmark::State& state) {
    double loop = 0, j1 = 0, j8 = 0;
    for (auto _ : state) {
        loop += loop_seconds();
        j1 += grade_seconds(1);
        j8 += grade_seconds(8);
    }
    state.counters["overhead"] = j1 / loop;
    state.counters["speedup"] = j1 / j8;
    state.counters["cores"] = static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN));
}

}  // namespace

BENCHMARK(BM_RunLoop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeJ1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeJ8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeRatios)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
