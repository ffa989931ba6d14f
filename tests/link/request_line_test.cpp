// A controller that sends one endless request line, through the real run:
// the line costs no memory, its detail and trace stay short, and a stop
// ends the run while the reader is still inside it.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/run.h"
#include "maze/maze.h"
#include "tests/support/allocations.h"
#include "tests/support/files.h"

namespace {

struct Heard {
    std::mutex mutex;
    std::string output;
    std::vector<std::string> trace;
};
Heard heard;

RunHooks hearing_hooks() {
    RunHooks hooks;
    hooks.controller_output = [](void*, const char* bytes, size_t size) {
        std::lock_guard<std::mutex> guard(heard.mutex);
        heard.output.append(bytes, size);
    };
    hooks.trace = [](void*, TraceKind kind, const char* bytes, size_t size) {
        std::lock_guard<std::mutex> guard(heard.mutex);
        heard.trace.push_back(protocol_trace_line(kind, bytes, size));
    };
    return hooks;
}

class RequestLine : public testing::Test {
protected:
    void SetUp() override {
        maze = maze_create(20, 15);
        run.reset(run_create(hearing_hooks()));
        std::lock_guard<std::mutex> guard(heard.mutex);
        heard.output.clear();
        heard.trace.clear();
    }
    void TearDown() override { run.reset(); }
    std::string script(const std::string& body) { return write_script(scratch.file("ctl"), body); }
    // Waits until the controller has said "sent" on its standard error.
    bool wait_until_sent() {
        for (int i = 0; i < 6000; i++) {
            {
                std::lock_guard<std::mutex> guard(heard.mutex);
                if (heard.output.find("sent") != std::string::npos)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ScratchFolder scratch{"line"};
    std::unique_ptr<Maze> maze;
    RunPtr run;
};

// 20 MB of blanks or digits inside a request that never ends; the pipe holds
// at most 64 KB, so once the controller has written them all the reader has
// read nearly all of them.
TEST_F(RequestLine, AStopEndsTheRunInsideAnEndlessLineThatCostNoMemory) {
    struct Endless {
        const char* head;
        const char* fill;
        const char* traced;
    };
    const Endless lines[] = {
        {"c", "' '", "> c"},
        {"c\\nm 1", "0", "> m 1"},
    };
    for (const Endless& e : lines) {
        std::string body = std::string("printf '") + e.head + "'; head -c 20000000 /dev/zero | tr '\\0' " + e.fill +
                           "; echo sent >&2; exec sleep 100\n";
        size_t before = allocated_bytes();
        ASSERT_EQ(run_start(*run, *maze, script(body), {}), 0);
        ASSERT_TRUE(wait_until_sent()) << e.head;
        EXPECT_TRUE(run_stop(*run));
        EXPECT_TRUE(run_wait_idle(*run, run_clock_ms() + 10000));
        EXPECT_LT(allocated_bytes() - before, size_t{1} << 20) << e.head;
        EXPECT_EQ(run_error(*run).code, 0);
        std::lock_guard<std::mutex> guard(heard.mutex);
        ASSERT_FALSE(heard.trace.empty());
        std::string fill = e.fill[0] == '0' ? std::string(REQUEST_SHOWN - 3, '0') : std::string(REQUEST_SHOWN - 1, ' ');
        EXPECT_EQ(heard.trace.back(), e.traced + fill + "...   [no line end yet]") << e.head;
        heard.trace.clear();
        heard.output.clear();
    }
}

TEST_F(RequestLine, AnEndlessLineThatBreaksTheSyntaxIsQuotedShort) {
    std::string body = "printf m; head -c 20000000 /dev/zero | tr '\\0' ' '; printf 'x 1 2 3\\n'; exec sleep 100\n";
    size_t before = allocated_bytes();
    ASSERT_EQ(run_start(*run, *maze, script(body), {}), 0);
    ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
    EXPECT_LT(allocated_bytes() - before, size_t{1} << 20);
    EXPECT_EQ(run_error(*run).code, ERROR_READ_PIPE);
    EXPECT_EQ(run_error(*run).detail, "request 1 'm" + std::string(REQUEST_SHOWN - 1, ' ') +
                                          "'...: unexpected byte 'x' before a number; 'x' at column 20000002");
}

}  // namespace
