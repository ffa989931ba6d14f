// scuttel replay --check of a recording of 1,000,000 requests (about 55 MB)
// against simdjson parsing the same file and taking every field of every
// line, both as processes, as a user would start them (the program runs
// itself with "--parse FILE" for simdjson). The goal: replay, which reads,
// checks and replays every request through the model, within 2 times the
// parse alone (ratio = replay / parse). And its memory does not grow with
// the recording: peak_ratio is its largest resident set on the 1,000,000
// requests over the same on 10,000 (goal: about 1).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <simdjson.h>

#include "bench/scuttel_process.h"
#include "bench/walk.h"
#include "link/recording.h"
#include "maze/maze.h"

namespace {

constexpr size_t REQUESTS = 1000000;

// A walk over a 64 x 64 maze with corn and walls, recorded as scuttel run
// records it, with the replies the model gives.
bool write_recording(const std::string& path, size_t requests) {
    std::mt19937 random(11);
    std::unique_ptr<Maze> maze = bench::walk_maze(random);
    RecordingHeader header;
    header.maze = recording_maze_text(*maze);
    header.controller = "walker";
    header.started = recording_now();
    RecordingWriter writer;
    if (recording_open(writer, path, header) != 0)
        return false;
    Replay replay;
    if (!replay_begin(replay, header.maze))
        return false;
    std::string request = "c", reply;
    for (size_t i = 0; i < requests; i++) {
        if (i > 0)
            request = bench::WALK_REQUESTS[random() % 8];
        if (i + 1 == requests)
            request = "d 0";
        replay_step(replay, request, reply);
        const std::string line = request + "\n";
        const std::string answer = reply + "\n";
        recording_trace(writer, TraceKind::Request, line.data(), line.size());
        recording_trace(writer, TraceKind::Reply, answer.data(), answer.size());
    }
    RecordingEnd end;
    end.result = replay_result(replay);
    replay_end(replay);
    return recording_finish(writer, end) == 0;
}

std::string made[2];  // the recordings written, removed at the end

const std::string& recording(size_t requests) {
    std::string& path = made[requests == REQUESTS ? 0 : 1];
    if (path.empty()) {
        path = "/tmp/scuttel-replay-bench-" + std::to_string(getpid()) + "-" + std::to_string(requests) + ".scuttelrec";
        if (!write_recording(path, requests))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    return path;
}

bench::Spawned replay_check(const std::string& path) {
    return bench::spawn_timed(bench::program_folder() + "/scuttel", {"scuttel", "replay", "--check", path});
}

bench::Spawned parse(const std::string& path) {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    return bench::spawn_timed(std::string(self, n > 0 ? static_cast<size_t>(n) : 0), {"replay_bench", "--parse", path});
}

// simdjson over every line: the numbers as integers, the strings unescaped.
int parse_main(const char* path) {
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path).get(text))
        return 1;
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document_stream lines;
    if (parser.iterate_many(text, size_t{1} << 20).get(lines))
        return 1;
    uint64_t sum = 0;
    for (auto line : lines) {
        simdjson::ondemand::object object;
        if (line.get_object().get(object))
            return 1;
        for (auto field : object) {
            std::string_view key;
            if (field.unescaped_key().get(key))
                return 1;
            simdjson::ondemand::value value = field.value();
            simdjson::ondemand::json_type type;
            if (value.type().get(type))
                return 1;
            if (type == simdjson::ondemand::json_type::string) {
                std::string_view s;
                if (value.get_string().get(s))
                    return 1;
                sum += s.size();
            } else if (type == simdjson::ondemand::json_type::number) {
                int64_t v;
                if (value.get_int64().get(v))
                    return 1;
                sum += static_cast<uint64_t>(v);
            }
        }
    }
    return sum == 0 ? 1 : 0;
}

void BM_ReplayCheck(benchmark::State& state) {
    const std::string& path = recording(REQUESTS);
    long peak = 0;
    for (auto _ : state) {
        const bench::Spawned ran = replay_check(path);
        if (ran.status != 0)
            state.SkipWithError("scuttel replay --check failed");
        state.SetIterationTime(ran.seconds);
        peak = ran.peak_kb;
    }
    state.counters["peak_mb"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_ReplayCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SimdjsonParse(benchmark::State& state) {
    const std::string& path = recording(REQUESTS);
    for (auto _ : state) {
        const bench::Spawned ran = parse(path);
        if (ran.status != 0)
            state.SkipWithError("the parse failed");
        state.SetIterationTime(ran.seconds);
    }
}
BENCHMARK(BM_SimdjsonParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Both alternately, so that a loaded machine weighs on both alike; the
// medians of seven of each.
void BM_ReplayAgainstParse(benchmark::State& state) {
    const std::string& path = recording(REQUESTS);
    std::vector<double> replays, parses;
    for (auto _ : state) {
        replays.push_back(replay_check(path).seconds);
        parses.push_back(parse(path).seconds);
    }
    std::sort(replays.begin(), replays.end());
    std::sort(parses.begin(), parses.end());
    state.counters["ratio"] = replays[replays.size() / 2] / parses[parses.size() / 2];
    const long small = replay_check(recording(10000)).peak_kb;
    const long large = replay_check(path).peak_kb;
    state.counters["peak_ratio"] = small > 0 ? static_cast<double>(large) / static_cast<double>(small) : 0;
}
BENCHMARK(BM_ReplayAgainstParse)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--parse") == 0)
        return parse_main(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0)  // the recording alone, to look at
        return write_recording(argv[2], REQUESTS) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : made)
        if (!path.empty())
            std::remove(path.c_str());
    return 0;
}
