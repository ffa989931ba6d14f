#pragma once

// The controller of the benchmarks: the benchmark program itself, started
// again with "--controller N". It creates the scuttel, moves N times,
// reading each reply, and finishes; with SCUTTEL_BENCH_CPU_FILE in its
// environment it writes the CPU seconds it took itself into that file.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

// The path of the running program.
inline std::string self_path() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : "";
}

// The user and system CPU seconds of a resource usage.
inline double cpu_seconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The CPU seconds a controller wrote into the file name, 0 when it wrote
// none.
inline double controller_cpu_seconds(const std::string& name) {
    double seconds = 0;
    if (std::FILE* file = std::fopen(name.c_str(), "r")) {
        if (std::fscanf(file, "%lf", &seconds) != 1)
            seconds = 0;
        std::fclose(file);
    }
    return seconds;
}

// Reads one line from fd 0; false at its end.
inline bool read_line(char* buffer, size_t& have, size_t& at) {
    for (;;) {
        for (size_t i = at; i < have; i++) {
            if (buffer[i] == '\n') {
                at = i + 1;
                return true;
            }
        }
        if (at == have)
            at = have = 0;
        ssize_t n = read(0, buffer + have, 4096 - have);
        if (n <= 0)
            return false;
        have += static_cast<size_t>(n);
    }
}

// The controller: "c", moves times "m 0", then "d 0". Returns its exit status.
inline int controller(int moves) {
    char buffer[4096];
    size_t have = 0, at = 0;
    if (write(1, "c\n", 2) != 2 || !read_line(buffer, have, at))
        return 1;
    for (int i = 0; i < moves; i++) {
        if (write(1, "m 0\n", 4) != 4 || !read_line(buffer, have, at))
            return 1;
    }
    if (write(1, "d 0\n", 4) != 4)
        return 1;
    read_line(buffer, have, at);
    if (const char* name = std::getenv("SCUTTEL_BENCH_CPU_FILE")) {
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        if (std::FILE* file = std::fopen(name, "w")) {
            std::fprintf(file, "%.6f\n", cpu_seconds(self));
            std::fclose(file);
        }
    }
    return 0;
}

// The main of a benchmark program: the controller when started as one,
// else the benchmarks.
inline int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--controller") == 0)
        return controller(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
