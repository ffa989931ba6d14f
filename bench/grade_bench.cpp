// 64 runs of cscuttel on a 20 x 15 maze: through scuttel grade -j 1, through
// 64 scuttel run processes in a shell loop, and through scuttel grade -j 8.
// The goals: grade -j 1 takes at most 1.2 times the loop ("overhead"), and
// -j 8 is at least 6 times faster than -j 1 on 8 cores or more ("speedup").
//
// Then what a run costs beyond its controller: the fixed cost of a run
// whose controller ends at once against a fork, exec and wait of /bin/true,
// with and without the sandbox; a sandboxed run of cscuttel against one
// without ("sandbox", at most 1.5); and the build of 30 C submissions
// against the compiler run on one file alone.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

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

// A controller that ends at once, and a scratch folder with suites of 1 and
// RUNS cases for it and 30 submissions in C.
constexpr int SUBMISSIONS = 30;
const char* const INSTANT =
    "#include <stdio.h>\nint main(void) { char line[64]; puts(\"d 0\"); fflush(stdout);\n"
    "  return fgets(line, sizeof line, stdin) ? 0 : 1; }\n";

struct RunScratch {
    fs::path dir;
    bool sandbox = false;  // --sandbox can be made here
    RunScratch() {
        char pattern[] = "/tmp/scuttel-grade-bench-XXXXXX";
        dir = mkdtemp(pattern);
        std::ofstream(dir / "instant.c") << INSTANT;
        fs::create_directories(dir / "instant");
        std::system(
            ("cc -O2 -o '" + (dir / "instant" / "controller").string() + "' '" + (dir / "instant.c").string() + "'")
                .c_str());
        for (int n : {1, RUNS}) {
            std::ofstream suite(dir / ("cases" + std::to_string(n) + ".toml"));
            for (int i = 1; i <= n; i++)
                suite << "[[case]]\nname = \"c" << i << "\"\ngenerate = { size = \"5x5\" }\n";
        }
        std::ofstream(dir / "build.toml") << "[build]\n[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n";
        std::ofstream(dir / "prebuilt.toml") << "[[case]]\nname = \"one\"\ngenerate = { size = \"5x5\" }\n";
        for (int i = 0; i < SUBMISSIONS; i++) {
            fs::create_directories(dir / "c" / std::to_string(i));
            fs::copy_file(dir / "instant.c", dir / "c" / std::to_string(i) / "controller.c");
            fs::create_directories(dir / "built" / std::to_string(i));
            fs::copy_file(dir / "instant" / "controller", dir / "built" / std::to_string(i) / "controller");
        }
        // A Python controller, as students write them: a start of tens of
        // milliseconds, then a walk.
        fs::create_directories(dir / "python");
        std::ofstream(dir / "python" / "controller")
            << "#!/usr/bin/env python3\nimport sys\nfor r in ['c'] + ['t 0 1'] * 200 + ['d 0']:\n"
               "    print(r, flush=True)\n    sys.stdin.readline()\n";
        fs::permissions(dir / "python" / "controller", fs::perms::owner_all);
        sandbox = std::system(("cd '" + dir.string() +
                               "' && '" SCUTTEL_BIN "/scuttel' grade --sandbox cases1.toml instant >/dev/null 2>&1")
                                  .c_str()) == 0;
    }
    ~RunScratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

RunScratch& run_scratch() {
    static RunScratch s;
    return s;
}

double grade_of(const std::string& args) {
    return seconds_of("cd '" + run_scratch().dir.string() + "' && '" SCUTTEL_BIN "/scuttel' grade " + args +
                      " >/dev/null");
}

// Milliseconds of one run beyond the grade's own start and end: the
// difference between RUNS runs and one, per run.
double fixed_ms(const std::string& options) {
    const double one = grade_of("-j 1 " + options + " cases1.toml instant");
    const double many = grade_of("-j 1 " + options + " cases" + std::to_string(RUNS) + ".toml instant");
    return (many - one) * 1000.0 / (RUNS - 1);
}

// Milliseconds of a fork, exec and wait of /bin/true.
double true_ms() {
    constexpr int TIMES = 200;
    char arg0[] = "/bin/true";
    char* argv[] = {arg0, nullptr};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < TIMES; i++) {
        pid_t pid;
        if (posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) == 0)
            waitpid(pid, nullptr, 0);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / TIMES;
}

void BM_RunFixedCost(benchmark::State& state) {
    double plain = 0, boxed = 0, spawn = 0;
    for (auto _ : state) {
        plain += fixed_ms("");
        spawn += true_ms();
        if (run_scratch().sandbox)
            boxed += fixed_ms("--sandbox");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["run_ms"] = plain / n;
    state.counters["true_ms"] = spawn / n;
    state.counters["run_per_true"] = plain / spawn;
    if (run_scratch().sandbox) {
        state.counters["sandboxed_run_ms"] = boxed / n;
        state.counters["sandboxed_per_run"] = boxed / plain;
    }
}

// The runs of cscuttel, and of a Python controller, with the sandbox and
// without: at most 1.5 times.
void BM_SandboxedGrade(benchmark::State& state) {
    if (!run_scratch().sandbox) {
        state.SkipWithError("no sandbox can be made here");
        return;
    }
    const std::string d = scratch().dir.string();
    const std::string suite = "cases" + std::to_string(RUNS) + ".toml python";
    double plain = 0, boxed = 0, python = 0, python_boxed = 0;
    for (auto _ : state) {
        plain += seconds_of(
            "cd '" + d + "' && '" SCUTTEL_BIN "/scuttel' grade -j 1 suite.toml '" SCUTTEL_BIN "/cscuttel' >/dev/null");
        boxed += seconds_of("cd '" + d +
                            "' && '" SCUTTEL_BIN "/scuttel' grade -j 1 --sandbox suite.toml '" SCUTTEL_BIN
                            "/cscuttel' >/dev/null");
        python += grade_of("-j 1 " + suite);
        python_boxed += grade_of("-j 1 --sandbox " + suite);
    }
    const double n = static_cast<double>(state.iterations()) * RUNS / 1000.0;
    state.counters["run_ms"] = plain / n;
    state.counters["sandboxed_run_ms"] = boxed / n;
    state.counters["sandbox"] = boxed / plain;
    state.counters["python_run_ms"] = python / n;
    state.counters["python_sandboxed_run_ms"] = python_boxed / n;
    state.counters["sandbox_python"] = python_boxed / python;
}

// 30 C submissions built (one case each) against the same runs of programs
// built already; per submission, against cc on one file.
void BM_Build30(benchmark::State& state) {
    std::string c, built;
    for (int i = 0; i < SUBMISSIONS; i++) {
        c += " c/" + std::to_string(i);
        built += " built/" + std::to_string(i);
    }
    const std::string d = run_scratch().dir.string();
    double with_build = 0, without = 0, cc = 0;
    for (auto _ : state) {
        with_build += grade_of("-j 1 build.toml" + c);
        without += grade_of("-j 1 prebuilt.toml" + built);
        cc += seconds_of("cd '" + d + "' && cc -O2 -o instant.out instant.c -lm");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["build_ms"] = (with_build - without) * 1000.0 / SUBMISSIONS / n;
    state.counters["cc_ms"] = cc * 1000.0 / n;
    state.counters["build_per_cc"] = (with_build - without) / SUBMISSIONS / cc;
    state.counters["all_30_s"] = with_build / n;
}

}  // namespace

BENCHMARK(BM_RunFixedCost)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SandboxedGrade)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build30)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLoop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeJ1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeJ8)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradeRatios)->Iterations(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
