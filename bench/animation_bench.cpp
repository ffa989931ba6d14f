// A walk of 50 fields at speed 10 through the real run code: the sprite on a
// plain window surface, the window's observer, and the run's timed wait.
// Reported per walk: the process's CPU time over the wall time while the
// scuttel walks (goal: under 0.05), and how late each animation step wakes
// against its deadline (goal: 99th percentile under 1 ms). Beside it the same
// walk with a wait that polls the clock, as a loop on clock() would: about
// one core burnt. The program is its own controller: started with
// "--controller N" it creates the scuttel, moves N times along a corridor of
// N + 1 fields and finishes.

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_controller.h"
#include "display/animation.h"
#include "display/bitmap.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "link/run.h"
#include "maze/maze.h"

namespace {

constexpr int FIELDS = 50;
constexpr float SPEED = 10.0f;

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What the window gives the run, without a window system; the context of
// the run's hooks and of the animation.
struct Stage {
    std::unique_ptr<Maze> maze;
    std::unique_ptr<Surface> window;
    std::unique_ptr<Surface> frames;
    std::unique_ptr<Surface> mask;
    ScuttelAnimation animation;
    Sprite* sprite = nullptr;
    ControllerRun* run = nullptr;
};
Stage stage;

// One walk's measurements; the reader thread writes them, the benchmark
// thread reads them once the run is idle.
struct Walk {
    double cpu_start = 0, wall_start = 0;
    double cpu_end = 0, wall_end = 0;
    int moves = 0;
    std::vector<double> lateness_ms;  // per step
};
Walk walk;

bool add_scuttel(void*, int32_t) {
    stage.sprite = sprite_create(stage.window.get(), 13, 13, stage.frames.get(), stage.mask.get()).release();
    return stage.sprite != nullptr;
}

void remove_scuttel(void*, int32_t) {
    sprite_hide(*stage.sprite);
    sprite_destroy(std::unique_ptr<Sprite>(stage.sprite), 0);
    stage.sprite = nullptr;
}

float speed(void*) { return SPEED; }

Sprite* find_sprite(void*, int32_t id) { return id == 0 ? stage.sprite : nullptr; }

bool stopping(void*) { return stage.run && run_stopping(*stage.run); }

// The window's observer, timed from the placing of the sprite to the end
// of the last step.
void observer(void*, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    on_scuttel_event(&stage.animation, scuttel, event, value);
    if (event == ScuttelEvent::Created) {
        walk.cpu_start = process_cpu_seconds();
        walk.wall_start = wall_seconds();
    } else if (event == ScuttelEvent::Moved && ++walk.moves == FIELDS) {
        walk.cpu_end = process_cpu_seconds();
        walk.wall_end = wall_seconds();
    }
}

void record_lateness(int64_t deadline_ms) {
    const double now_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    walk.lateness_ms.push_back(now_ms - static_cast<double>(deadline_ms));
}

bool sleeping_wait(void*, int64_t deadline_ms) {
    const bool woken = run_wait(*stage.run, deadline_ms);
    record_lateness(deadline_ms);
    return woken;
}

bool polling_wait(void*, int64_t deadline_ms) {
    while (sprite_clock_ms() < deadline_ms) {
        if (run_stopping(*stage.run))
            return false;
    }
    record_lateness(deadline_ms);
    return true;
}

void set_stage() {
    if (stage.maze)
        return;
    // A corridor: the scuttel starts at home on the left, heading +x.
    stage.maze = maze_create(FIELDS + 1, 1);
    stage.window = surface_create(16 * (FIELDS + 1) + 1, 16 + 1);
    stage.frames = bitmap_load(BITMAP_FRAMES);
    stage.mask = bitmap_load(BITMAP_MASK);
    draw_maze(*stage.window, *stage.maze);
    ScuttelAnimation& animation = stage.animation;
    animation.window = stage.window.get();
    animation.speed = speed;
    animation.find_sprite = find_sprite;
    animation.stopping = stopping;
}

// Runs one walk with wait; false when it did not walk all the way.
bool run_walk(SpriteWait wait) {
    set_stage();
    walk = Walk{};
    walk.lateness_ms.reserve(4 * FIELDS);
    stage.animation.wait = wait;
    RunHooks hooks;
    hooks.add_scuttel = add_scuttel;
    hooks.remove_scuttel = remove_scuttel;
    hooks.observer = observer;
    RunPtr run(run_create(hooks));
    stage.run = run.get();
    run_start(*run, *stage.maze, bench::self_path(), {"--controller", std::to_string(FIELDS)});
    run_wait_idle(*run, run_clock_ms() + 60000);
    run_quit(*run);
    stage.run = nullptr;
    return walk.moves == FIELDS;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

void measure(benchmark::State& state, SpriteWait wait) {
    double cpu = 0, wall = 0;
    std::vector<double> lateness;
    for (auto _ : state) {
        if (!run_walk(wait)) {
            state.SkipWithError("the walk did not finish");
            return;
        }
        state.SetIterationTime(walk.wall_end - walk.wall_start);
        cpu += walk.cpu_end - walk.cpu_start;
        wall += walk.wall_end - walk.wall_start;
        lateness.insert(lateness.end(), walk.lateness_ms.begin(), walk.lateness_ms.end());
    }
    state.counters["cpu_over_wall"] = cpu / wall;
    state.counters["late_p50_ms"] = percentile(lateness, 0.50);
    state.counters["late_p99_ms"] = percentile(lateness, 0.99);
    state.counters["late_max_ms"] = percentile(lateness, 1.0);
    state.counters["steps"] = static_cast<double>(lateness.size());
}

void BM_Walk50AtSpeed10(benchmark::State& state) { measure(state, sleeping_wait); }

void BM_Walk50AtSpeed10Polling(benchmark::State& state) { measure(state, polling_wait); }

}  // namespace

// Five seconds a walk.
BENCHMARK(BM_Walk50AtSpeed10)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk50AtSpeed10Polling)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::main(argc, argv); }
