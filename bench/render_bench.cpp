// scuttel render of large mazes, run as the command: wall time and peak
// memory (goals for 1024 x 1024: at most 3 s and 100 MB; 4096 x 4096 renders
// with memory near one band of rows). Beside it, the limit it is measured
// against: zlib alone over the same picture's bytes (the rows of the PNG it
// wrote, read back, deflated with the writer's settings).

#include <benchmark/benchmark.h>

#include <png.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/scuttel_process.h"
#include "maze/maze.h"
#include "maze/maze_file.h"

namespace {

std::string scratch(const std::string& name) {
    return "/tmp/scuttel_render_bench_" + std::to_string(getpid()) + "_" + name;
}

// Writes a generated maze of extent x extent fields; "" when it cannot.
std::string write_maze(int32_t extent) {
    std::unique_ptr<Maze> maze = maze_create(extent, extent);
    if (!maze)
        return "";
    std::srand(1);
    maze_generate(*maze, random_source, 0.75f, 500, 8);
    const std::string path = scratch(std::to_string(extent) + ".maz");
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return "";
    const bool written = maze_write(*maze, file) == 0;
    return std::fclose(file) == 0 && written ? path : "";
}

// Seconds that deflate with the writer's settings takes over every row of
// the PNG at path (reading it back is not counted); negative on failure.
double deflate_seconds(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_RLE);
    std::vector<uint8_t> row;
    std::vector<uint8_t> out(1 << 20);
    double seconds = -1;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_read_info(png, info);
        row.resize(png_get_rowbytes(png, info) + 1);  // with its filter byte, as in the file
        const png_uint_32 height = png_get_image_height(png, info);
        seconds = 0;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data() + 1, nullptr);
            const auto start = std::chrono::steady_clock::now();
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
            const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
            int result = Z_OK;
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                result = deflate(&stream, flush);
            } while (result == Z_OK && (stream.avail_out == 0 || flush == Z_FINISH));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    deflateEnd(&stream);
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return seconds;
}

void BM_Render(benchmark::State& state) {
    const int32_t extent = static_cast<int32_t>(state.range(0));
    const std::string maze = write_maze(extent);
    if (maze.empty()) {
        state.SkipWithError("cannot write the maze");
        return;
    }
    const std::string picture = scratch(std::to_string(extent) + ".png");
    const std::string scuttel = bench::program_folder() + "/scuttel";
    bench::Spawned ran;
    for (auto _ : state) {
        ran = bench::spawn_timed(scuttel, {"scuttel", "render", maze, "-o", picture});
        if (ran.status != 0) {
            state.SkipWithError("scuttel render failed");
            break;
        }
        state.SetIterationTime(ran.seconds);
    }
    if (ran.status == 0) {
        const double zlib = deflate_seconds(picture);
        state.counters["seconds"] = ran.seconds;
        state.counters["peak_MB"] = static_cast<double>(ran.peak_kb) / 1024;
        state.counters["zlib_s"] = zlib;
        state.counters["over_zlib"] = zlib > 0 ? ran.seconds / zlib : 0;
        const double pixels = (16.0 * extent + 1) * (16.0 * extent + 1);
        state.counters["Mpixels"] = pixels / 1e6;
    }
    std::remove(maze.c_str());
    std::remove(picture.c_str());
}

}  // namespace

BENCHMARK(BM_Render)->Arg(1024)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Render)->Arg(4096)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
