// Start-up of a scuttel subcommand against /bin/true: the command loads no
// GUI library, so it should start within a small factor of a program that
// does nothing (goals: --version and check of a one-field maze at most 1.3 x
// /bin/true, the others at most 2.5 x). Counters: the ratio of the medians,
// the shared libraries scuttel loads, and its peak memory.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/scuttel_process.h"

namespace {

constexpr int RUNS = 200;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The shared libraries ldd lists for program (the vDSO not counted).
int shared_libraries(const std::string& program) {
    std::FILE* pipe = popen(("ldd '" + program + "'").c_str(), "r");
    if (!pipe)
        return -1;
    int count = 0;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
        count += std::string(line).find("linux-vdso") == std::string::npos;
    pclose(pipe);
    return count;
}

struct Command {
    const char* name;
    std::vector<std::string> args;
};

// A maze of one field, as check reads it.
const std::string& tiny_maze() {
    static const std::string path = [] {
        std::string name = "/tmp/scuttel_startup_bench_" + std::to_string(getpid()) + ".maz";
        if (std::FILE* file = std::fopen(name.c_str(), "w")) {
            std::fputs("1 1 0 0\nf800\n", file);
            std::fclose(file);
        }
        return name;
    }();
    return path;
}

const Command COMMANDS[] = {
    {"--version", {"scuttel", "--version"}},
    {"check tiny", {"scuttel", "check", tiny_maze()}},
    {"generate", {"scuttel", "generate", "--size", "1x1", "-o", "/dev/null"}},
    {"check", {"scuttel", "check", "/dev/null"}},
    {"run --help", {"scuttel", "run", "--help"}},
};

void BM_StartUp(benchmark::State& state) {
    const Command& command = COMMANDS[state.range(0)];
    state.SetLabel(command.name);
    const std::string scuttel = bench::program_folder() + "/scuttel";
    for (auto _ : state) {
        std::vector<double> mine;
        std::vector<double> plain;
        long peak_kb = 0;
        for (int i = 0; i < RUNS; ++i) {
            // Interleaved, so that a busy moment of the machine hits both.
            const bench::Spawned a = bench::spawn_timed(scuttel, command.args);
            const bench::Spawned b = bench::spawn_timed("/bin/true", {"true"});
            if (a.status == -1 || b.status != 0) {
                state.SkipWithError("cannot start scuttel or /bin/true");
                return;
            }
            mine.push_back(a.seconds);
            plain.push_back(b.seconds);
            peak_kb = std::max(peak_kb, a.peak_kb);
        }
        state.SetIterationTime(median(mine));
        state.counters["ratio"] = median(mine) / median(plain);
        state.counters["scuttel_ms"] = 1000 * median(mine);
        state.counters["true_ms"] = 1000 * median(plain);
        state.counters["rss_MB"] = static_cast<double>(peak_kb) / 1024;
    }
    state.counters["libraries"] = shared_libraries(scuttel);
}

}  // namespace

BENCHMARK(BM_StartUp)->DenseRange(0, 4)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(tiny_maze().c_str());
    return 0;
}
