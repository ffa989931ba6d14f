// What an animated walk costs the window's process, for a small and a large
// maze: 16 moves at speed 10 along the bottom row of a 20 x 15 and of a
// 64 x 64 maze, through the window program itself (a session, its run and
// the window that animates it on its own thread). Each is run twice:
// presenting only the rectangles that changed (as the window does), and
// presenting the whole window at every step (as it once did).
//
// On the headless window the figure is the pixels presented per second of
// animation, which is what the screen copies and the X server is sent; on
// the Qt window (the offscreen platform unless QT_QPA_PLATFORM names
// another) it is the CPU of the process per second of animation, its
// painting included. Goal: the cost does not grow with the maze (64 x 64
// within 1.2 x of 20 x 15).
//
// The program is its own controller (see bench_controller.h).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#ifdef SCUTTEL_BENCH_QT
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "ui/qt/window_qt.h"
#endif

#include "app/app.h"
#include "app/main_window.h"
#include "app/resources.h"
#include "app/view.h"
#include "bench/bench_controller.h"
#include "link/run.h"
#include "maze/maze.h"
#include "ui/headless/window_headless.h"
#include "ui/window.h"

namespace {

constexpr int MOVES = 16;
constexpr float SPEED = 10.0f;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void no_box(const std::string&, const std::string&, MessageIcon) {}

// What one walk cost.
struct Walk {
    double cpu = 0, wall = 0;
    int64_t pixels = 0;
    bool done = false;
};

int64_t presented_pixels(App& app, bool headless) {
    if (!headless)
        return 0;
    HeadlessWindow& w = window_headless(*app.window);
    std::lock_guard<std::mutex> guard(w.mutex);
    return w.presented_pixels;
}

// The window's events until the run's end has been shown.
void run_until_shown(App& app, bool headless) {
    auto shown = [&] { return !run_session_active(app.session.run); };
    if (headless) {
        window_headless_run_until(*app.window, shown, 60000);
        return;
    }
#ifdef SCUTTEL_BENCH_QT
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (shown())
            loop.quit();
    });
    // Seldom: its wakeups would count as the window's own.
    poll.start(500);
    loop.exec();
#endif
}

// One walk on a fresh window of the maze's size, its Result dialog closed
// as it shows.
Walk run_walk(const WindowSystem& system, const Maze& maze, const std::string& controller, bool rects, bool headless) {
    Session session;
    App app(session, system);
    Walk walk;
    if (!app_start(app))
        return walk;
    *session.document.maze = maze;
    fit_window(app);
    if (headless)
        window_headless_pump(*app.window);
    settings_set_speed(session.settings, SPEED);
    session.settings.controller = controller;
    if (!rects)
        app.run_view.animation.present_rect = nullptr;
    const double cpu0 = process_cpu_seconds();
    const double wall0 = wall_seconds();
    const int64_t pixels0 = presented_pixels(app, headless);
    main_window_command(app, CMD_START_SCUTTEL);
    run_until_shown(app, headless);
    walk.cpu = process_cpu_seconds() - cpu0;
    walk.wall = wall_seconds() - wall0;
    walk.pixels = presented_pixels(app, headless) - pixels0;
    walk.done =
        run_outcome(*session.run.engine) == RunOutcome::Done && run_result(*session.run.engine).moves_made == MOVES;
    app_finish(app);
    return walk;
}

// The controller's arguments go through a script: Start runs the path alone.
std::string controller_script() {
    static std::string script;
    if (script.empty()) {
        script = "/tmp/scuttel-animation-bench-" + std::to_string(getpid());
        if (FILE* file = std::fopen(script.c_str(), "w")) {
            std::fprintf(file, "#!/bin/sh\nexec '%s' --controller %d\n", bench::self_path().c_str(), MOVES);
            std::fclose(file);
            chmod(script.c_str(), 0755);
        }
    }
    return script;
}

void measure(benchmark::State& state, const WindowSystem& system, bool rects, bool headless) {
    const auto xext = static_cast<int32_t>(state.range(0));
    const auto yext = static_cast<int32_t>(state.range(1));
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    double cpu = 0, wall = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        const Walk walk = run_walk(system, *maze, controller_script(), rects, headless);
        if (!walk.done) {
            state.SkipWithError("the walk did not finish");
            return;
        }
        state.SetIterationTime(walk.wall);
        cpu += walk.cpu;
        wall += walk.wall;
        pixels += walk.pixels;
    }
    // Per second of animation: the share of one core, and the pixels sent.
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    if (headless)
        state.counters["pixels_per_s"] = static_cast<double>(pixels) / wall;
}

const WindowSystem HEADLESS = {window_headless_create, no_box};

void BM_HeadlessRects(benchmark::State& state) { measure(state, HEADLESS, true, true); }

void BM_HeadlessWhole(benchmark::State& state) { measure(state, HEADLESS, false, true); }

#ifdef SCUTTEL_BENCH_QT
const WindowSystem QT = {window_qt_create, no_box};

void BM_QtRects(benchmark::State& state) { measure(state, QT, true, false); }

void BM_QtWhole(benchmark::State& state) { measure(state, QT, false, false); }
#endif

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({20, 15})->Args({64, 64})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_HeadlessRects)->Apply(sizes);
BENCHMARK(BM_HeadlessWhole)->Apply(sizes);
#ifdef SCUTTEL_BENCH_QT
BENCHMARK(BM_QtRects)->Apply(sizes);
BENCHMARK(BM_QtWhole)->Apply(sizes);
#endif

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--controller") == 0)
        return bench::controller(std::atoi(argv[2]));
#ifdef SCUTTEL_BENCH_QT
    // The offscreen platform unless told otherwise (QT_QPA_PLATFORM=xcb
    // under a display shows the X server's side too).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The Result dialog of each walk is closed as soon as it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    closer.start(20);
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(("/tmp/scuttel-animation-bench-" + std::to_string(getpid())).c_str());
    return 0;
}
