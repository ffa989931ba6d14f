// What an animated walk costs the window's process, for a small and a large
// maze: 16 moves at speed 10 along the bottom row of a 20 x 15 and of a
// 64 x 64 maze, through the real run code, the window's animation and a
// window. Each is run twice: presenting only the rectangles that changed
// (as the window does), and presenting the whole window at every step (as
// it once did).
//
// On the headless window the figure is the pixels presented per second of
// animation, which is what the screen copies and the X server is sent; on
// the Qt window (the offscreen platform unless QT_QPA_PLATFORM names
// another) it is the CPU of the process per second of animation, its
// painting included. Goal: the cost does not grow
// with the maze (64 x 64 within 1.2 x of 20 x 15).
//
// The program is its own controller (see bench_controller.h).

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>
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
#endif

#include "bench/bench_controller.h"
#include "display/animation.h"
#include "display/bitmap.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "link/run.h"
#include "maze/maze.h"
#include "ui/headless/window_headless.h"
#include "ui/window.h"
#ifdef SCUTTEL_BENCH_QT
#include "ui/qt/window_qt.h"
#endif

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

// The window and the sheets of one walk, its run, sprite and animation.
struct Stage {
    WindowPtr window;
    std::unique_ptr<Surface> frames;
    std::unique_ptr<Surface> mask;
    ControllerRun* run = nullptr;
    Sprite* sprite = nullptr;
    ScuttelAnimation animation;
};
Stage stage;

// Written by the reader thread, read once the run is idle.
struct Walk {
    double cpu_start = 0, wall_start = 0;
    double cpu_end = 0, wall_end = 0;
    int64_t pixels_start = 0, pixels_end = 0;
    int moves = 0;
};
Walk walk;
bool headless = true;

int64_t presented_pixels() {
    if (!headless)
        return 0;
    HeadlessWindow& w = window_headless(*stage.window);
    std::lock_guard<std::mutex> guard(w.mutex);
    return w.presented_pixels;
}

bool add_scuttel(void*, int32_t) {
    stage.sprite = sprite_create(stage.window->surface.get(), 13, 13, stage.frames.get(), stage.mask.get()).release();
    return stage.sprite != nullptr;
}

void remove_scuttel(void*, int32_t) {
    sprite_hide(*stage.sprite);
    sprite_destroy(std::unique_ptr<Sprite>(stage.sprite), 0);
    stage.sprite = nullptr;
    window_present(*stage.window);
}

float speed(void*) { return SPEED; }

Sprite* find_sprite(void*, int32_t id) { return id == 0 ? stage.sprite : nullptr; }

void present(void*) { window_present(*stage.window); }

void present_rect(void*, const SurfaceRect& rect) { window_present_rect(*stage.window, rect); }

bool stopping(void*) { return stage.run && run_stopping(*stage.run); }

bool wait(void*, int64_t deadline_ms) { return run_wait(*stage.run, deadline_ms); }

// Timed from the placing of the sprite to the end of the last step.
void observer(void*, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    on_scuttel_event(&stage.animation, scuttel, event, value);
    if (event == ScuttelEvent::Created) {
        walk.cpu_start = process_cpu_seconds();
        walk.wall_start = wall_seconds();
        walk.pixels_start = presented_pixels();
    } else if (event == ScuttelEvent::Moved && ++walk.moves == MOVES) {
        walk.cpu_end = process_cpu_seconds();
        walk.wall_end = wall_seconds();
        walk.pixels_end = presented_pixels();
    }
}

// Lets the window's main thread work until the run is idle.
void wait_for(ControllerRun& run) {
#ifdef SCUTTEL_BENCH_QT
    if (!headless) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!run_active(run))
                loop.quit();
        });
        // Seldom: its wakeups would count as the window's own.
        poll.start(500);
        loop.exec();
    }
#endif
    run_wait_idle(run, run_clock_ms() + 60000);
}

// One walk on a fresh window of the maze's size; false when it did not walk
// all the way.
bool run_walk(WindowFactory factory, Maze& maze, bool rects) {
    WindowSpec spec{};
    spec.title = "bench";
    spec.client_width = 16 * maze.xext + 1;
    spec.client_height = 16 * maze.yext + 1;
    stage.window = factory(spec);
    if (!stage.window)
        return false;
    draw_maze(*stage.window->surface, maze);
    window_show(*stage.window);
    if (headless)
        window_headless_pump(*stage.window);

    ScuttelAnimation& animation = stage.animation;
    animation.window = stage.window->surface.get();
    animation.speed = speed;
    animation.find_sprite = find_sprite;
    animation.present = present;
    animation.present_rect = rects ? present_rect : nullptr;
    animation.stopping = stopping;
    animation.wait = wait;

    walk = Walk{};
    RunHooks hooks;
    hooks.add_scuttel = add_scuttel;
    hooks.remove_scuttel = remove_scuttel;
    hooks.observer = observer;
    {
        RunPtr run(run_create(hooks));
        stage.run = run.get();
        window_set_surface_lock(*stage.window, &run_mutex(*run));
        run_start(*run, maze, bench::self_path(), {"--controller", std::to_string(MOVES)});
        wait_for(*run);
        run_quit(*run);
        window_set_surface_lock(*stage.window, nullptr);
        stage.run = nullptr;
    }
    stage.window.reset();
    return walk.moves == MOVES;
}

void measure(benchmark::State& state, WindowFactory factory, bool rects) {
    const auto xext = static_cast<int32_t>(state.range(0));
    const auto yext = static_cast<int32_t>(state.range(1));
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    if (!stage.frames) {
        stage.frames = bitmap_load(BITMAP_FRAMES);
        stage.mask = bitmap_load(BITMAP_MASK);
    }
    double cpu = 0, wall = 0;
    int64_t pixels = 0;
    for (auto _ : state) {
        if (!run_walk(factory, *maze, rects)) {
            state.SkipWithError("the walk did not finish");
            return;
        }
        state.SetIterationTime(walk.wall_end - walk.wall_start);
        cpu += walk.cpu_end - walk.cpu_start;
        wall += walk.wall_end - walk.wall_start;
        pixels += walk.pixels_end - walk.pixels_start;
    }
    // Per second of animation: the share of one core, and the pixels sent.
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    if (headless)
        state.counters["pixels_per_s"] = static_cast<double>(pixels) / wall;
}

void BM_HeadlessRects(benchmark::State& state) {
    headless = true;
    measure(state, window_headless_create, true);
}

void BM_HeadlessWhole(benchmark::State& state) {
    headless = true;
    measure(state, window_headless_create, false);
}

#ifdef SCUTTEL_BENCH_QT
void BM_QtRects(benchmark::State& state) {
    headless = false;
    measure(state, window_qt_create, true);
}

void BM_QtWhole(benchmark::State& state) {
    headless = false;
    measure(state, window_qt_create, false);
}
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
#endif
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
