// The cost of drawing: a full picture of a 64 x 64 maze, and one animation
// step of the sprite (restore, save, AND, OR). Each is reported beside a
// plain copy of the same number of pixels, timed in the same run: the
// counter vs_copy is how many such copies one drawing costs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "display/bitmap.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "maze/maze.h"

namespace {

using Clock = std::chrono::steady_clock;

uint32_t bench_seed = 1;
double bench_random() {
    bench_seed = bench_seed * 1103515245u + 12345u;
    return static_cast<double>((bench_seed >> 16) & 0x7FFF) / 32768.0;
}

// Nanoseconds for one plain copy of n pixels, the best of many tries.
double copy_ns(size_t n) {
    std::vector<Pixel> from(n, 0x123456), to(n);
    double best = 1e300;
    for (int round = 0; round < 50; ++round) {
        const int reps = 200;
        const auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) {
            from[static_cast<size_t>(i) % n] = static_cast<Pixel>(i);
            std::copy(from.begin(), from.end(), to.begin());
            benchmark::DoNotOptimize(to.data());
            benchmark::ClobberMemory();
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / reps;
        best = std::min(best, ns);
    }
    return best;
}

void FullPicture64(benchmark::State& state) {
    std::unique_ptr<Maze> maze = maze_create(64, 64);
    maze_generate(*maze, &bench_random, 0.75f, 2000, 20);
    std::unique_ptr<Surface> surface = surface_create(16 * 64 + 1, 16 * 64 + 1);
    const auto t0 = Clock::now();
    for (auto _ : state) {
        draw_maze(*surface, *maze);
        benchmark::DoNotOptimize(surface->pixels.data());
        benchmark::ClobberMemory();
    }
    const double per =
        std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
    state.counters["vs_copy"] = per / copy_ns(surface->pixels.size());
    state.counters["pixels"] = static_cast<double>(surface->pixels.size());
}
BENCHMARK(FullPicture64)->Unit(benchmark::kMicrosecond);

void SpriteStep(benchmark::State& state) {
    std::unique_ptr<Surface> window = surface_create(16 * 20 + 1, 16 * 15 + 1);
    std::unique_ptr<Surface> frames = bitmap_load(BITMAP_FRAMES);
    std::unique_ptr<Surface> mask = bitmap_load(BITMAP_MASK);
    std::unique_ptr<Sprite> sprite = sprite_create(window.get(), 13, 13, frames.get(), mask.get());
    sprite_show(*sprite, 18, 18);
    int32_t dx = 2;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        // A step of a walk: restore the old block, save the new one, AND
        // the mask, OR the frame.
        sprite_show(*sprite, sprite->x + dx, SPRITE_KEEP);
        dx = -dx;
        benchmark::DoNotOptimize(window->pixels.data());
        benchmark::ClobberMemory();
    }
    const double per =
        std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / static_cast<double>(state.iterations());
    sprite_hide(*sprite);
    sprite_destroy(std::move(sprite), 0);
    state.counters["vs_copy"] = per / copy_ns(4 * 13 * 13);
}
BENCHMARK(SpriteStep);

}  // namespace

BENCHMARK_MAIN();
