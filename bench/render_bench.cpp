// scuttel render of large mazes, run as the command: wall time and peak
// memory (goals for 1024 x 1024: at most 1.3 times zlib alone, 100 MB;
// 4096 x 4096 renders with memory near one row). Beside it, the limit it is
// measured against: zlib alone over the same picture's bytes (the rows of
// the PNG it wrote, read back, filtered and deflated as the writer does).
// And the size of the picture against ImageMagick's PNG of the same pixels
// (goal: at most 1.2 times), on a maze small enough for ImageMagick's
// default limits.

#include <benchmark/benchmark.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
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

// libpng's calls, each with its own return point for libpng's errors, so
// that no local of the caller lives across a longjmp.
bool read_header(png_structp png, png_infop info, std::FILE* file) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    return true;
}

bool read_row(png_structp png, uint8_t* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_row(png, row, nullptr);
    return true;
}

// Seconds that deflate with the writer's settings takes over every row of
// the PNG at path, each with its filter byte and as its difference from the
// row above, as the writer puts it in (reading it back and the filter are
// not counted); negative on failure.
double deflate_seconds(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    double seconds = -1;
    if (info && read_header(png, info, file)) {
        z_stream stream{};
        deflateInit2(&stream, 6, Z_DEFLATED, 15, 8, Z_RLE);
        const size_t bytes = png_get_rowbytes(png, info);
        std::vector<uint8_t> row(bytes);
        std::vector<uint8_t> above(bytes, 0);
        std::vector<uint8_t> filtered(bytes + 1);
        std::vector<uint8_t> out(1 << 20);
        filtered[0] = 2;  // Up
        const png_uint_32 height = png_get_image_height(png, info);
        seconds = 0;
        for (png_uint_32 y = 0; y < height && seconds >= 0; ++y) {
            if (!read_row(png, row.data())) {
                seconds = -1;
                break;
            }
            for (size_t i = 0; i < bytes; ++i)
                filtered[i + 1] = static_cast<uint8_t>(row[i] - above[i]);
            above.swap(row);
            const auto start = std::chrono::steady_clock::now();
            stream.next_in = filtered.data();
            stream.avail_in = static_cast<uInt>(filtered.size());
            const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
            int result = Z_OK;
            do {
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
                result = deflate(&stream, flush);
            } while (result == Z_OK && (stream.avail_out == 0 || flush == Z_FINISH));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        deflateEnd(&stream);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    std::fclose(file);
    return seconds;
}

long file_size(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size;
}

// Each render is followed by zlib over its picture, so that a busy moment of
// the machine weighs on both alike: the counters are the medians.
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
    std::vector<double> seconds, zlib, ratios;
    long peak_kb = 0;
    for (auto _ : state) {
        ran = bench::spawn_timed(scuttel, {"scuttel", "render", maze, "-o", picture});
        if (ran.status != 0) {
            state.SkipWithError("scuttel render failed");
            break;
        }
        state.SetIterationTime(ran.seconds);
        const double deflated = deflate_seconds(picture);
        seconds.push_back(ran.seconds);
        zlib.push_back(deflated);
        ratios.push_back(deflated > 0 ? ran.seconds / deflated : 0);
        peak_kb = std::max(peak_kb, ran.peak_kb);
    }
    if (ran.status == 0) {
        auto median = [](std::vector<double> values) {
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        state.counters["seconds"] = median(seconds);
        state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
        state.counters["picture_MB"] = static_cast<double>(file_size(picture)) / (1024 * 1024);
        state.counters["zlib_s"] = median(zlib);
        state.counters["over_zlib"] = median(ratios);
        const double pixels = (16.0 * extent + 1) * (16.0 * extent + 1);
        state.counters["Mpixels"] = pixels / 1e6;
    }
    std::remove(maze.c_str());
    std::remove(picture.c_str());
}

// The picture of a 256 x 256 maze against ImageMagick's PNG of it (convert
// with its defaults): the ratio of the sizes.
void BM_SizeAgainstImageMagick(benchmark::State& state) {
    const std::string maze = write_maze(256);
    const std::string picture = scratch("256.png");
    const std::string theirs = scratch("256_imagemagick.png");
    const std::string scuttel = bench::program_folder() + "/scuttel";
    for (auto _ : state) {
        if (bench::spawn_timed(scuttel, {"scuttel", "render", maze, "-o", picture}).status != 0) {
            state.SkipWithError("scuttel render failed");
            break;
        }
        const bench::Spawned converted = bench::spawn_timed("/usr/bin/convert", {"convert", picture, theirs});
        if (converted.status != 0) {
            state.SkipWithError("ImageMagick's convert failed (make bench installs imagemagick)");
            break;
        }
        state.counters["scuttel_KB"] = static_cast<double>(file_size(picture)) / 1024;
        state.counters["imagemagick_KB"] = static_cast<double>(file_size(theirs)) / 1024;
        state.counters["over_imagemagick"] =
            static_cast<double>(file_size(picture)) / static_cast<double>(file_size(theirs));
    }
    std::remove(maze.c_str());
    std::remove(picture.c_str());
    std::remove(theirs.c_str());
}

}  // namespace

BENCHMARK(BM_SizeAgainstImageMagick)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Render)->Arg(1024)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Render)->Arg(4096)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
