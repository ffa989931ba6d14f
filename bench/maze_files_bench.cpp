// scuttel check and scuttel generate, run as processes, against their limits:
//
//   check     a plain C reader doing the same checks (this program, started
//             again with "--plain-check FILE"): read the file in one go,
//             scan the words by hand, check every rule. Goal: at most 1.5 x.
//   generate  writing the same bytes to the same place (done here, with one
//             write of the whole text). Goal: at most 1.2 s for 4096 x 4096,
//             to standard output and with -o (the safe save, fsync included).
//
//   memory    scuttel check of a 16,777,216 x 1 maze against one of
//             4096 x 4096: the same fields, so near the same peak memory.
//
// Each timing benchmark alternates the command and its limit five times, so that a
// loaded machine weighs on both alike, and reports the seconds (median) and
// the ratio (min, median, max).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_controller.h"
#include "maze/maze.h"
#include "maze/maze_file.h"

namespace {

// ---- the plain C reader -------------------------------------------------

int hex_value(int c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_space(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Reads the maze file and counts the broken rules, as scuttel check does;
// prints the count. Exit status 0 for none, 1 for some, 2 when unreadable.
int plain_check(const char* path) {
    int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return 2;
    size_t size = static_cast<size_t>(st.st_size);
    char* text = static_cast<char*>(std::malloc(size + 1));
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, text + got, size - got);
        if (n <= 0)
            return 2;
        got += static_cast<size_t>(n);
    }
    close(fd);
    text[size] = '\0';

    char* p = text;
    long header[4];
    for (long& number : header) {
        char* end = nullptr;
        number = std::strtol(p, &end, 0);
        if (end == p)
            return 2;
        p = end;
    }
    long xext = header[0] < 1 ? 1 : header[0];
    long yext = header[1] < 1 ? 1 : header[1];
    if (xext * yext > 16777216)
        return 2;
    size_t fields = static_cast<size_t>(xext * yext);
    uint16_t* cells = static_cast<uint16_t*>(std::malloc(fields * sizeof(uint16_t)));
    const char* end = text + size;
    for (size_t i = 0; i < fields; ++i) {
        while (p < end && is_space(*p))
            ++p;
        unsigned value = 0;
        int digits = 0;
        for (int v; digits < 4 && p < end && (v = hex_value(*p)) >= 0; ++digits, ++p)
            value = value * 16 + static_cast<unsigned>(v);
        if (digits == 0)
            return 2;
        cells[i] = static_cast<uint16_t>(value);
    }

    // The rules, in file order (rows from the top); row r is y = yext-1-r.
    long faults = 0;
    const long hx = header[2];
    const long hy = header[3];
    const bool home_inside = hx >= 0 && hx < xext && hy >= 0 && hy < yext;
    faults += !home_inside;
    for (long r = 0; r < yext; ++r) {
        const long y = yext - 1 - r;
        const uint16_t* row = cells + r * xext;
        for (long x = 0; x < xext; ++x) {
            uint16_t c = row[x];
            bool home = home_inside && x == hx && y == hy;
            faults += (c & 0x0700) != 0;
            faults += home && !(c & 0x0800);
            faults += !home && (c & 0x0800);
            faults += home && (c & 0x00FF);
            if (x == xext - 1)
                faults += !(c & 0x1000);
            else
                faults += ((c >> 12) & 1) != ((row[x + 1] >> 14) & 1);
            if (x == 0)
                faults += !(c & 0x4000);
            if (r == 0)
                faults += !(c & 0x2000);
            if (r == yext - 1)
                faults += !(c & 0x8000);
            else
                faults += ((c >> 15) & 1) != ((row[x + xext] >> 13) & 1);
        }
    }
    std::printf("%ld\n", faults);
    std::free(cells);
    std::free(text);
    return faults == 0 ? 0 : 1;
}

// ---- the benchmarks ---------------------------------------------------------

using Clock = std::chrono::steady_clock;

std::string folder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/scuttel-maze-files-bench-XXXXXX";
        return std::string(mkdtemp(pattern) ? pattern : "/tmp");
    }();
    return dir;
}

std::string program_folder() {
    std::string self = bench::self_path();
    return self.substr(0, self.find_last_of('/'));
}

double seconds_of(const std::function<void()>& job) {
    Clock::time_point start = Clock::now();
    job();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void shell(const std::string& command, benchmark::State& state) {
    if (std::system(command.c_str()) == -1)
        state.SkipWithError(("cannot run " + command).c_str());
}

std::string maze_file(int32_t xext, int32_t yext) {
    std::string path = folder() + "/maze" + std::to_string(xext) + "x" + std::to_string(yext) + ".maz";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    RandomStream stream;
    random_stream_seed(stream, 1);
    maze_generate_stream(*maze, stream, 0.75f, 500, 8);
    std::FILE* file = std::fopen(path.c_str(), "w");
    maze_write(*maze, file);
    std::fclose(file);
    return path;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs command and limit alternately; the counters give both medians and
// the ratio's spread.
void compare(benchmark::State& state, const std::function<void()>& command, const std::function<void()>& limit) {
    std::vector<double> commands, limits, ratios;
    for (auto _ : state) {
        double c = seconds_of(command);
        double l = seconds_of(limit);
        commands.push_back(c);
        limits.push_back(l);
        ratios.push_back(c / l);
        state.SetIterationTime(c);
    }
    state.counters["seconds"] = median(commands);
    state.counters["limit_seconds"] = median(limits);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}

void BM_CheckAgainstPlainReader(benchmark::State& state) {
    const std::string file = maze_file(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0)));
    const std::string scuttel = "'" + program_folder() + "/scuttel' check '" + file + "' >/dev/null";
    const std::string plain = "'" + bench::self_path() + "' --plain-check '" + file + "' >/dev/null";
    compare(
        state, [&] { shell(scuttel, state); }, [&] { shell(plain, state); });
}

// The same bytes as the command writes, in one write, to a file made anew.
void write_bytes(const std::string& path, const std::string& text, bool sync) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    size_t done = 0;
    while (fd >= 0 && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    if (sync)
        fsync(fd);
    close(fd);
}

void generate_against_writing(benchmark::State& state, bool to_file) {
    const int64_t extent = state.range(0);
    const std::string size = std::to_string(extent) + "x" + std::to_string(extent);
    const std::string out = folder() + "/generated.maz";
    const std::string command = "'" + program_folder() + "/scuttel' generate --size " + size + " --seed 1 " +
                                (to_file ? "-o '" + out + "'" : "> '" + out + "'");
    shell(command, state);
    std::string text;
    if (std::FILE* file = std::fopen(out.c_str(), "r")) {
        std::vector<char> block(1 << 20);
        size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), file)) > 0)
            text.append(block.data(), n);
        std::fclose(file);
    }
    const std::string plain = folder() + "/written.maz";
    compare(
        state, [&] { shell(command, state); }, [&] { write_bytes(plain, text, to_file); });
    state.counters["megabytes"] = static_cast<double>(text.size()) / 1e6;
}

void BM_GenerateToStandardOutput(benchmark::State& state) { generate_against_writing(state, false); }

void BM_GenerateToFile(benchmark::State& state) { generate_against_writing(state, true); }

// The peak resident memory of a command, in megabytes.
double peak_megabytes(const std::string& command) {
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_CheckMemoryOfALongRow(benchmark::State& state) {
    const std::string row = maze_file(16777216, 1);
    const std::string square = maze_file(4096, 4096);
    const std::string scuttel = "exec '" + program_folder() + "/scuttel' check ";
    double row_mb = 0;
    double square_mb = 0;
    for (auto _ : state) {
        row_mb = peak_megabytes(scuttel + "'" + row + "' >/dev/null");
        square_mb = peak_megabytes(scuttel + "'" + square + "' >/dev/null");
    }
    state.counters["row_megabytes"] = row_mb;
    state.counters["square_megabytes"] = square_mb;
    state.counters["ratio"] = row_mb / square_mb;
}

}  // namespace

BENCHMARK(BM_CheckMemoryOfALongRow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckAgainstPlainReader)
    ->Arg(1024)
    ->Arg(4096)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateToStandardOutput)
    ->Arg(1024)
    ->Arg(4096)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateToFile)->Arg(1024)->Arg(4096)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--plain-check") == 0)
        return plain_check(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    if (folder() != "/tmp")
        std::filesystem::remove_all(folder(), ignored);
    return 0;
}
