// Maze generation against clearing the same maze: generation must stay
// linear in the fields (the ratio stays put from 64x64 to 4096x4096) and
// allocate nothing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

#include "maze/maze.h"

static std::atomic<long> g_allocations{0};

void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Every allocation comes from the operator new above, which takes it from
// malloc; the compiler cannot see that pairing.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// Times maze_generate with the program's source and the simulator's default
// settings; beside it, in the same run, one maze_clear of the same maze.
// Counters: the time of a generation over the time of a clear, the time per
// field, and the allocations made by generation.
void BM_MazeGenerate(benchmark::State& state) {
    const int32_t extent = static_cast<int32_t>(state.range(0));
    std::unique_ptr<Maze> maze = maze_create(extent, extent);
    if (!maze) {
        state.SkipWithError("not enough memory");
        return;
    }
    std::srand(1);
    using Clock = std::chrono::steady_clock;
    double generate_seconds = 0;
    double clear_seconds = 0;
    long allocations = 0;
    for (auto _ : state) {
        long before = g_allocations.load();
        Clock::time_point t0 = Clock::now();
        maze_generate(*maze, random_source, 0.75f, 500, 8);
        Clock::time_point t1 = Clock::now();
        allocations += g_allocations.load() - before;
        benchmark::DoNotOptimize(maze->cells[0]);
        maze_clear(*maze);
        Clock::time_point t2 = Clock::now();
        benchmark::ClobberMemory();
        double generate = std::chrono::duration<double>(t1 - t0).count();
        generate_seconds += generate;
        clear_seconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(generate);
    }
    const double fields = static_cast<double>(extent) * extent;
    state.counters["generate_per_clear"] = clear_seconds > 0 ? generate_seconds / clear_seconds : 0;
    state.counters["ns_per_field"] =
        benchmark::Counter(generate_seconds * 1e9 / fields, benchmark::Counter::kAvgIterations);
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_MazeGenerate)->Arg(64)->Arg(4096)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
