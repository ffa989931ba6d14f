// Requests per second of a tight loop of turns through each controller
// library, beside the same loop in plain C with printf and fgets, and the
// same library with a mark after every turn. The
// simulator side is a bare responder with canned replies, so that the
// controller's own cost is what shows; the clock runs from the create
// request to the done request, leaving out the start of the program (the
// JVM's, the interpreters').

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_controller.h"
#include "os/process.h"

namespace {

constexpr int TURNS = 50000;

struct Controller {
    const char* name;
    std::vector<std::string> command;
    bool available;
};

const std::vector<Controller>& controllers() {
    static const std::vector<Controller> all = {
        {"PlainC", {TURNS_BIN "/turns_plain"}, true},
        {"C", {TURNS_BIN "/turns_c"}, true},
        {"Cpp", {TURNS_BIN "/turns_cpp"}, true},
        {"Python", {TURNS_PYTHON, TURNS_SOURCE "/turns.py"}, TURNS_PYTHON[0] != '\0'},
        {"Java", {TURNS_JAVA, "-cp", TURNS_JAVA_CLASSES, "Turns"}, TURNS_JAVA[0] != '\0'},
        {"JavaScript", {TURNS_NODE, TURNS_SOURCE "/turns.js"}, TURNS_NODE[0] != '\0'},
    };
    return all;
}

// Runs one controller for `turns` turns against the responder, each turn
// followed by a mark when marks is true. Returns the seconds from its create
// request to its done request, or -1 on failure.
double turn_seconds(const Controller& controller, int turns, bool marks = false) {
    Process p;
    std::string why;
    std::vector<std::string> arguments = controller.command;
    arguments.push_back(std::to_string(turns));
    if (marks)
        arguments.push_back("marks");
    if (process_start(p, controller.command[0], arguments, why) != 0)
        return -1;
    for (int fd : {p.request_fd, p.reply_fd}) {
        int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    auto start = std::chrono::steady_clock::now(), end = start;
    char buffer[4096];
    size_t have = 0;
    int requests = 0;
    bool done = false;
    while (!done) {
        ssize_t n = read(p.request_fd, buffer + have, sizeof buffer - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
        if (buffer[have - 1] != '\n')
            continue;
        const char* reply = buffer[0] == 'w' ? "w 0\n" : "t 0 1 0\n";
        if (buffer[0] == 'c') {
            start = std::chrono::steady_clock::now();
            reply = "c 0 0 0 0 0 0 0\n";
        } else if (buffer[0] == 'd') {
            end = std::chrono::steady_clock::now();
            reply = "d 0\n";
            done = true;
        }
        requests++;
        have = 0;
        if (write(p.reply_fd, reply, std::strlen(reply)) < 0)
            break;
    }
    process_end(p, 5000, nullptr, nullptr);
    if (!done || requests != (marks ? 2 * turns : turns) + 2)
        return -1;
    return std::chrono::duration<double>(end - start).count();
}

void BM_Turns(benchmark::State& state) {
    const Controller& controller = controllers()[static_cast<size_t>(state.range(0))];
    state.SetLabel(controller.name);
    if (!controller.available) {
        state.SkipWithError("not installed here");
        return;
    }
    for (auto _ : state) {
        double seconds = turn_seconds(controller, TURNS);
        if (seconds < 0) {
            state.SkipWithError("the controller failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["requests_per_second"] =
        benchmark::Counter(static_cast<double>(TURNS) * state.iterations(), benchmark::Counter::kIsRate);
}

// Each library against plain C, alternating, so that a loaded machine
// weighs on both alike. The goal for C and C++ is a ratio of at least 0.9.
void BM_AgainstPlainC(benchmark::State& state) {
    const Controller& plain = controllers()[0];
    const Controller& controller = controllers()[static_cast<size_t>(state.range(0))];
    state.SetLabel(controller.name);
    if (!controller.available) {
        state.SkipWithError("not installed here");
        return;
    }
    double plain_seconds = 0, seconds = 0;
    for (auto _ : state) {
        double a = turn_seconds(plain, TURNS), b = turn_seconds(controller, TURNS);
        if (a < 0 || b < 0) {
            state.SkipWithError("a controller failed");
            return;
        }
        plain_seconds += a;
        seconds += b;
    }
    state.counters["ratio"] = plain_seconds / seconds;
}

// A run with a mark after every turn against the same number of requests
// of turns alone, alternating: a mark is a round trip like any request, so
// the goal is a ratio of requests per second of at least 0.9.
void BM_MarksAgainstTurns(benchmark::State& state) {
    const Controller& controller = controllers()[static_cast<size_t>(state.range(0))];
    state.SetLabel(controller.name);
    if (!controller.available) {
        state.SkipWithError("not installed here");
        return;
    }
    double plain_seconds = 0, marked_seconds = 0;
    for (auto _ : state) {
        double a = turn_seconds(controller, TURNS), b = turn_seconds(controller, TURNS / 2, true);
        if (a < 0 || b < 0) {
            state.SkipWithError("a controller failed");
            return;
        }
        plain_seconds += a;
        marked_seconds += b;
    }
    state.counters["ratio"] = plain_seconds / marked_seconds;
}

}  // namespace

BENCHMARK(BM_Turns)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgainstPlainC)->DenseRange(1, 5)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarksAgainstTurns)->DenseRange(1, 5)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::main(argc, argv); }
