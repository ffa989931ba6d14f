// What pausing and the transcript cost the window, through the whole
// program on the Qt window (the offscreen platform unless QT_QPA_PLATFORM
// names another):
//
// - Paused: a run held before its first request, ten seconds of the
//   window's message loop; the figure is the CPU of the process in that
//   time (goal: near 0; the status line's ten ticks a second are all).
// - Throughput at speed 100: requests per second of a run of 100,000
//   moves, with the transcript panel shown and hidden (goal: shown at
//   least 0.9 of hidden).
// - CPU per request at speed 100: the window's process over a run of
//   200,000 moves against scuttel run of the same controller right after
//   it, each less the controller's own CPU: the least, median and largest
//   ratio of nine such pairs (goal: a median of at most 1.1).
//
// The program is its own controller (see bench_controller.h).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_controller.h"
#include "bench/scuttel_process.h"

#ifdef SCUTTEL_BENCH_QT
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "app/app.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "session/settings.h"
#include "ui/qt/console_qt.h"
#include "ui/qt/panels_qt.h"
#include "ui/qt/window_qt.h"

namespace {

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void no_box(const std::string&, const std::string&, MessageIcon) {}

const WindowSystem QT = {window_qt_create, no_box, console_qt_create, nullptr, panels_qt_create};

// The window program: a session and its window.
struct Program {
    Session session;
    App app{session, QT};
};
std::unique_ptr<Program> program;

// The message loop for ms milliseconds.
void loop_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the message loop until the run is over and its Result dialog closed.
void loop_until_idle() {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!run_session_active(program->session.run) && QApplication::activeModalWidget() == nullptr)
            loop.quit();
    });
    poll.start(20);
    loop.exec();
}

bool start_app(int moves) {
    program = std::make_unique<Program>();
    if (!app_start(program->app))
        return false;
    // The controller's arguments go through a script: Start runs the path alone.
    static std::string script;
    script = "/tmp/scuttel-bench-controller-" + std::to_string(getpid());
    FILE* file = std::fopen(script.c_str(), "w");
    if (!file)
        return false;
    std::fprintf(file, "#!/bin/sh\nexec '%s' --controller %d\n", bench::self_path().c_str(), moves);
    std::fclose(file);
    chmod(script.c_str(), 0755);
    program->session.settings.controller = script;
    return true;
}

void BM_PausedCpu(benchmark::State& state) {
    if (!start_app(10)) {
        state.SkipWithError("no window");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        main_window_command(program->app, CMD_RUN_STEP);  // held before request 1
        loop_for(500);
        const double cpu0 = process_cpu_seconds();
        QElapsedTimer timer;
        timer.start();
        loop_for(10000);
        cpu += process_cpu_seconds() - cpu0;
        wall += timer.elapsed() / 1000.0;
        state.SetIterationTime(timer.elapsed() / 1000.0);
        main_window_command(program->app, CMD_RUN_STOP);
        loop_until_idle();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    app_finish(program->app);
    program.reset();
    std::remove(("/tmp/scuttel-bench-controller-" + std::to_string(getpid())).c_str());
}

constexpr int MOVES = 100000;

double requests_per_second(bool transcript_shown) {
    panels_show(*program->app.panels, PanelKind::Transcript, transcript_shown);
    settings_set_speed(program->session.settings, 100.0f);
    QElapsedTimer timer;
    timer.start();
    main_window_command(program->app, CMD_RUN_START);
    loop_until_idle();
    return (MOVES + 2) / (timer.elapsed() / 1000.0);
}

void BM_Speed100(benchmark::State& state) {
    if (!start_app(MOVES)) {
        state.SkipWithError("no window");
        return;
    }
    double shown = 0, hidden = 0;
    for (auto _ : state) {
        // Alternately, so that a slow moment of the machine hits both.
        hidden += requests_per_second(false);
        shown += requests_per_second(true);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["hidden_requests_per_s"] = hidden / n;
    state.counters["shown_requests_per_s"] = shown / n;
    state.counters["shown_over_hidden"] = shown / hidden;
    app_finish(program->app);
    program.reset();
    std::remove(("/tmp/scuttel-bench-controller-" + std::to_string(getpid())).c_str());
}

constexpr int CPU_MOVES = 200000;

// The CPU seconds of scuttel run with the controller of the moves, less the
// controller's own.
double scuttel_run_cpu(const std::string& cpu_file) {
    const bench::Spawned run =
        bench::spawn_timed(bench::program_folder() + "/scuttel",
                           {"scuttel", "run", bench::self_path(), "--controller", std::to_string(CPU_MOVES)});
    return run.status == 0 ? run.cpu - bench::controller_cpu_seconds(cpu_file) : -1;
}

void BM_CpuPerRequest(benchmark::State& state) {
    if (!start_app(CPU_MOVES)) {
        state.SkipWithError("no window");
        return;
    }
    const std::string cpu_file = "/tmp/scuttel-bench-cpu-" + std::to_string(getpid());
    setenv("SCUTTEL_BENCH_CPU_FILE", cpu_file.c_str(), 1);
    settings_set_speed(program->session.settings, 100.0f);
    double window = 0, scuttel = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        // One right after the other, so that a slow moment of the machine
        // hits both; the ratio of each pair counts.
        const double cpu0 = process_cpu_seconds();
        main_window_command(program->app, CMD_RUN_START);
        loop_until_idle();
        const double shown = process_cpu_seconds() - cpu0;
        const double alone = scuttel_run_cpu(cpu_file);
        if (alone <= 0) {
            state.SkipWithError("scuttel run failed");
            break;
        }
        window += shown;
        scuttel += alone;
        ratios.push_back(shown / alone);
    }
    unsetenv("SCUTTEL_BENCH_CPU_FILE");
    std::remove(cpu_file.c_str());
    const double requests = static_cast<double>(state.iterations()) * (CPU_MOVES + 2);
    state.counters["window_us_per_request"] = 1e6 * window / requests;
    state.counters["scuttel_run_us_per_request"] = 1e6 * scuttel / requests;
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        state.counters["ratio_least"] = ratios.front();
        state.counters["ratio_median"] = ratios[ratios.size() / 2];
        state.counters["ratio_most"] = ratios.back();
    }
    app_finish(program->app);
    program.reset();
    std::remove(("/tmp/scuttel-bench-controller-" + std::to_string(getpid())).c_str());
}

}  // namespace

BENCHMARK(BM_CpuPerRequest)->Iterations(9)->Unit(benchmark::kSecond);
BENCHMARK(BM_PausedCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Speed100)->Iterations(3)->Unit(benchmark::kSecond);
#endif

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--controller") == 0)
        return bench::controller(std::atoi(argv[2]));
#ifdef SCUTTEL_BENCH_QT
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The Result dialog of each run is closed as soon as it shows, also
    // when Stop shows it from within the command.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    closer.start(20);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
