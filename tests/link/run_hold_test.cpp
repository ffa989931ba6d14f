// The held reply: a request applied and told to the side above gets its
// reply only once that side releases it, and Stop and Quit end a run whose
// reply is held at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/run.h"
#include "maze/maze.h"
#include "tests/support/files.h"

namespace {

// Each request in turn; every reply is appended to replies.txt.
const char* const HOLD_WALK =
    "for r in c 'm 0' 't 0 1' 'm 0' 'l 0 1' 'd 0'; do\n"
    "  printf '%s\\n' \"$r\"; read reply; echo \"$reply\" >> replies.txt\n"
    "done\n";
// Must equal the number of words in the loop of HOLD_WALK; with a larger number the test would
// wait for a request that never comes.
constexpr int HOLD_WALK_REQUESTS = 6;

// The request whose reply the hook holds now.
std::atomic<int64_t> holding{0};

// Called from another thread while the test polls, hence the atomic. Returning true keeps the
// reply back until run_release_reply names this request.
bool hold_every_reply(void*, int64_t request) {
    holding = request;
    return true;
}

class RunHold : public testing::Test {
protected:
    void TearDown() override { run_quit(run); }
    std::string script(const std::string& body) {
        // The script changes to the scratch folder first, so its relative replies.txt is the file
        // that replies() reads.
        return write_script(scratch.file("ctl"), "cd '" + folder + "'\n" + body);
    }
    std::string replies() { return read_file(scratch.file("replies.txt")); }
    int reply_lines() {
        const std::string text = replies();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    // Gives up after 10000 waits of at least 1 ms, so a request that never arrives fails the test
    // instead of hanging it.
    static bool wait_holding(int64_t request) {
        for (int i = 0; i < 10000 && holding != request; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return holding == request;
    }
    static RunHooks holding_hooks() {
        // The counter outlives a fixture, so a number left by an earlier test must go before the
        // new engine starts.
        holding = 0;
        RunHooks hooks;
        hooks.hold_reply = hold_every_reply;
        return hooks;
    }
    ScratchFolder scratch{"hold"};
    const std::string folder = scratch.path().string();
    RunPtr engine{run_create(holding_hooks())};
    // Refers into engine and so must be declared after it.
    ControllerRun& run = *engine;
    std::unique_ptr<Maze> maze = maze_create(20, 15);
};

TEST_F(RunHold, EachReplyGoesOnlyOnceItIsReleased) {
    maze_set_cell(*maze, 1, 1, CELL_CORN, 4);
    ASSERT_EQ(run_start(run, *maze, script(HOLD_WALK), {}), 0);
    for (int64_t request = 1; request <= HOLD_WALK_REQUESTS; ++request) {
        ASSERT_TRUE(wait_holding(request)) << request;
        // Applied, not answered: the controller has every earlier reply.
        if (request <= 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The script writes a reply down before it sends the next request, so while request 3 is
        // held exactly 2 lines are there. The pause above gives a reply sent too early time to
        // show up.
        EXPECT_EQ(reply_lines(), request - 1) << request;
        run_release_reply(run, request);
    }
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    EXPECT_EQ(run_error(run).code, 0) << run_error(run).detail;
    EXPECT_EQ(replies(), "c 0 0 0 0 0 0 0\nm 0 1 0 0 0\nt 0 1 1\nm 0 1 1 0 4\nl 0 3 1\nd 0\n");
    EXPECT_EQ(run_result(run).corn_collected, 0);
    EXPECT_EQ(maze_cell(*maze, 1, 1) & CELL_CORN, 3);
}

TEST_F(RunHold, StopAndQuitEndARunWhoseReplyIsHeld) {
    const std::string controller = script(HOLD_WALK);
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    ASSERT_TRUE(wait_holding(1));
    const int64_t start = run_clock_ms();
    EXPECT_TRUE(run_stop(run));
    EXPECT_LT(run_clock_ms() - start, 5000);
    EXPECT_FALSE(run_active(run));
    EXPECT_EQ(reply_lines(), 0);
    EXPECT_EQ(run_outcome(run), RunOutcome::Stopped);

    // Still 1 from the stopped run; without the reset the next wait would succeed before the new
    // run had sent anything.
    holding = 0;
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    ASSERT_TRUE(wait_holding(1));
    run_release_reply(run, 1);
    ASSERT_TRUE(wait_holding(2));
    run_quit(run);
    EXPECT_FALSE(run_active(run));
    EXPECT_FALSE(run_has_reader(run));
    // Reply 1 was released and written before request 2 was sent; reply 2 was still held at the
    // quit and must not appear.
    EXPECT_EQ(reply_lines(), 1);
}

}  // namespace
