// The window's player on a recording of 1,000,000 requests: the time to
// open it (one replay of the whole run, the snapshots and the trail; and
// in the headless window from the file, transcript included) and
// the time to show the state after an arbitrary request, as following the
// position slider does: jumps to random requests, and steps back one at a
// time. The goal: a seek well under a frame (16 ms), so that the window
// follows the slider.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "app/app.h"
#include "app/main_window.h"
#include "app/player_window.h"
#include "bench/bench_controller.h"
#include "bench/scuttel_process.h"
#include "bench/walk.h"
#include "link/recording.h"
#include "maze/maze.h"
#include "session/recording_player.h"
#include "session/settings.h"
#include "ui/headless/panels_headless.h"
#include "ui/headless/window_headless.h"

namespace {

constexpr size_t REQUESTS = 1000000;

// A walk over a 64 x 64 maze with corn and walls: moves, turns both ways,
// corn taken and put down.
Recording big_recording() {
    std::mt19937 random(11);
    std::unique_ptr<Maze> maze = bench::walk_maze(random);
    Recording r;
    r.header.maze = recording_maze_text(*maze);
    r.steps.reserve(REQUESTS);
    r.steps.push_back({1, 0, "c", true, "c 0"});
    while (r.steps.size() < REQUESTS)
        r.steps.push_back({static_cast<int64_t>(r.steps.size() + 1), 0, bench::WALK_REQUESTS[random() % 8], false, ""});
    return r;
}

const Recording& recording() {
    static const Recording r = big_recording();
    return r;
}

RecordingPlayer& opened() {
    static RecordingPlayer* player = [] {
        auto* p = new RecordingPlayer();
        std::string error;
        if (!player_open(*p, recording(), error))
            std::fprintf(stderr, "cannot open the recording: %s\n", error.c_str());
        return p;
    }();
    return *player;
}

void BM_Open(benchmark::State& state) {
    for (auto _ : state) {
        RecordingPlayer player;
        std::string error;
        if (!player_open(player, recording(), error))
            state.SkipWithError(error.c_str());
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SeekAnywhere(benchmark::State& state) {
    RecordingPlayer& player = opened();
    std::mt19937 random(5);
    for (auto _ : state) {
        player_seek(player, random() % (REQUESTS + 1));
        benchmark::DoNotOptimize(player.scuttel.values.score);
    }
}
BENCHMARK(BM_SeekAnywhere)->Unit(benchmark::kMicrosecond);

// A seek with what the window takes for its picture: the maze and the
// trail up to there.
void BM_SeekWithTrail(benchmark::State& state) {
    RecordingPlayer& player = opened();
    std::mt19937 random(6);
    for (auto _ : state) {
        player_seek(player, random() % (REQUESTS + 1));
        Maze maze = player_maze(player);
        Trail trail = player_trail(player);
        benchmark::DoNotOptimize(trail.path.data());
        benchmark::DoNotOptimize(maze.cells.data());
    }
}
BENCHMARK(BM_SeekWithTrail)->Unit(benchmark::kMicrosecond);

void BM_StepBack(benchmark::State& state) {
    RecordingPlayer& player = opened();
    size_t at = REQUESTS / 2 + 777;
    for (auto _ : state) {
        player_seek(player, --at);
        benchmark::DoNotOptimize(player.scuttel.values.score);
    }
}
BENCHMARK(BM_StepBack)->Unit(benchmark::kMicrosecond);

void no_box(const std::string&, const std::string&, MessageIcon) {}
PanelsPtr headless_panels(Window&, const PanelsSpec& spec) { return panels_headless_create(spec); }

// File > Open Recording... of the file in the headless window: reading it,
// the transcript of a million lines, the replay.
// The recording as a file, as scuttel run writes it.
bool write_recording(const std::string& path) {
    RecordingWriter writer;
    if (recording_open(writer, path, recording().header) != 0)
        return false;
    for (const RecordingStep& step : recording().steps) {
        recording_trace(writer, TraceKind::Request, (step.request + "\n").c_str(), step.request.size() + 1);
        recording_trace(writer, TraceKind::Reply, "x\n", 2);
    }
    RecordingEnd end;
    return recording_finish(writer, end) == 0;
}

const WindowSystem HEADLESS = {window_headless_create, no_box, nullptr, nullptr, headless_panels};

void BM_WindowOpen(benchmark::State& state) {
    const std::string path = "/tmp/scuttel-player-bench-" + std::to_string(getpid()) + ".scuttelrec";
    if (!write_recording(path)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    Session session;
    App app(session, HEADLESS);
    app_start(app);
    for (auto _ : state) {
        if (!player_open_path(app, path))
            state.SkipWithError("the window could not open the recording");
    }
    app_finish(app);
    std::remove(path.c_str());
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->Iterations(2);

// A headless window that opens the file and ends: its start, the open, its
// end. Its peak memory goes to the file peak, in kB: the parent's wait sees
// the largest resident set of the parent's own before the exec as well.
int open_main(const char* path, const char* peak) {
    Session session;
    App app(session, HEADLESS);
    if (!app_start(app))
        return 1;
    const bool opened = player_open_path(app, path);
    app_finish(app);
    std::FILE* status = std::fopen("/proc/self/status", "r");
    std::FILE* out = std::fopen(peak, "w");
    char line[256];
    while (status && out && std::fgets(line, sizeof line, status)) {
        long kb = 0;
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            std::fprintf(out, "%ld\n", kb);
    }
    if (status)
        std::fclose(status);
    if (out)
        std::fclose(out);
    return opened ? 0 : 1;
}

void BM_WindowOpenInAProcessOfItsOwn(benchmark::State& state) {
    const std::string path = "/tmp/scuttel-player-bench-" + std::to_string(getpid()) + "-own.scuttelrec";
    if (!write_recording(path)) {
        state.SkipWithError("cannot write the recording");
        return;
    }
    const std::string peak_file = path + ".peak";
    long peak = 0;
    for (auto _ : state) {
        const bench::Spawned ran = bench::spawn_timed(bench::self_path(), {"player_bench", "--open", path, peak_file});
        if (ran.status != 0)
            state.SkipWithError("the window could not open the recording");
        state.SetIterationTime(ran.seconds);
        long kb = 0;
        if (std::FILE* in = std::fopen(peak_file.c_str(), "r")) {
            if (std::fscanf(in, "%ld", &kb) != 1)
                kb = 0;
            std::fclose(in);
        }
        peak = std::max(peak, kb);
    }
    state.counters["peak_mib"] = static_cast<double>(peak) / 1024.0;
    std::remove(path.c_str());
    std::remove(peak_file.c_str());
}
BENCHMARK(BM_WindowOpenInAProcessOfItsOwn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--open") == 0)
        return open_main(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
