// Pause and single steps of a run, with real controllers: a held request
// gets no reply, a step answers exactly one, and a run paused and stepped
// through ends exactly as the same run unpaused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "link/run.h"
#include "maze/maze.h"
#include "tests/support/files.h"

namespace {

// A fixed walk through the generated maze, with crashes, corn taken and
// put down; each reply is appended to replies.txt before the next request.
const char* const WALK =
    "for r in c 'm 0' 'm 0' 't 0 1' 'm 0' 'l 0 5' 'm 0' 't 0 -1' 'm 0' 'm 0' 'l 0 -2' 't 0 1' 't 0 1' "
    "'m 0' 'm 0' 'l 0 9' 't 0 -1' 'm 0' 'l 0 -1'; do\n"
    "  printf '%s\\n' \"$r\"; read reply; echo \"$reply\" >> replies.txt\n"
    "done\n"
    "printf 'd 0\\n'; read reply; echo \"$reply\" >> replies.txt\n";
// The 19 words of the loop and the final 'd 0'. Each adds one line to replies.txt, so the tests
// compare this number with reply_lines(); it has to change together with WALK.
constexpr int WALK_REQUESTS = 20;

// The seed is set anew on each call, so that two calls can give equal mazes; comparing a free run
// with a stepped one rests on that.
std::unique_ptr<Maze> seeded_maze() {
    std::unique_ptr<Maze> maze = maze_create(8, 6);
    std::srand(11);
    maze_generate(*maze, random_source, 0.5f, 60, 9);
    return maze;
}

class RunPause : public testing::Test {
protected:
    // Tests that have already quit their run pass through here as well, so run_quit has to accept
    // a run that is over.
    void TearDown() override { run_quit(run); }
    // The cd comes first because the bodies use relative names: replies.txt and go must land in
    // the folder the test looks into.
    std::string script(const std::string& body) {
        return write_script(scratch.file("ctl"), "cd '" + folder + "'\n" + body);
    }
    std::string replies() { return read_file(scratch.file("replies.txt")); }
    // Counts line ends, so a reply counts only once its whole line is in the file.
    int reply_lines() {
        const std::string text = replies();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    // Waits until the run holds request (or has ended when request is 0).
    bool wait_held(int64_t request) {
        for (int i = 0; i < 10000; i++) {
            // For request 0 the deadline is the present moment: run_wait_idle only looks, and the
            // loop does the waiting.
            if (request == 0 ? run_wait_idle(run, run_clock_ms()) : run_held_request(run) == request)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The order of these members matters: folder is taken from scratch and run is bound to
    // *engine, so each follows the one it needs. Destruction goes in reverse, so the engine goes
    // before its folder.
    ScratchFolder scratch{"pause"};
    const std::string folder = scratch.path().string();
    RunPtr engine{run_create(RunHooks{})};
    ControllerRun& run = *engine;
};

TEST_F(RunPause, APausedAndSteppedRunEndsAsTheSameRunUnpaused) {
    const std::string controller = script(WALK);
    std::unique_ptr<Maze> free_maze = seeded_maze();
    ASSERT_EQ(run_start(run, *free_maze, controller, {}), 0);
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    run_quit(run);
    const std::string free_replies = replies();
    // A copy, because the same run object is started again below and then tells of the stepped
    // run.
    const RunResult free_result = run_result(run);
    ASSERT_EQ(run_error(run).code, 0) << run_error(run).detail;
    ASSERT_EQ(reply_lines(), WALK_REQUESTS);
    // The controller appends, so the 20 lines of the free run would otherwise be counted in the
    // stepped one.
    std::remove((folder + "/replies.txt").c_str());

    std::unique_ptr<Maze> stepped_maze = seeded_maze();
    run_set_start_paused(run, true);
    ASSERT_EQ(run_start(run, *stepped_maze, controller, {}), 0);
    for (int request = 1; request <= WALK_REQUESTS; request++) {
        ASSERT_TRUE(wait_held(request)) << request;
        // Held: the controller has every earlier reply and not this one.
        if (request <= 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The script appends each reply before it sends the next request, so the count is exact
        // here: with request 5 held, 4 lines are in the file. The sleep above gives a reply sent
        // by mistake time to show, for three requests only to keep the test short.
        EXPECT_EQ(reply_lines(), request - 1) << request;
        EXPECT_TRUE(run_paused(run));
        run_step(run);
    }
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    run_quit(run);
    EXPECT_EQ(run_error(run).code, 0) << run_error(run).detail;
    EXPECT_EQ(replies(), free_replies);
    EXPECT_EQ(run_result(run).corn_collected, free_result.corn_collected);
    EXPECT_EQ(run_result(run).moves_made, free_result.moves_made);
    EXPECT_EQ(run_result(run).crashes_against_walls, free_result.crashes_against_walls);
    EXPECT_EQ(run_result(run).score, free_result.score);
    EXPECT_EQ(stepped_maze->cells, free_maze->cells);
    EXPECT_GT(free_result.crashes_against_walls + free_result.corn_collected, 0);  // the walk did something
}

TEST_F(RunPause, ResumeRunsOnAndPauseHoldsTheNextRequest) {
    const std::string controller = script(WALK);
    std::unique_ptr<Maze> maze = seeded_maze();
    run_set_start_paused(run, true);
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    ASSERT_TRUE(wait_held(1));
    run_step(run);
    ASSERT_TRUE(wait_held(2));
    run_resume(run);
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    EXPECT_EQ(reply_lines(), WALK_REQUESTS);
    EXPECT_EQ(run_error(run).code, 0);
    run_quit(run);

    // Paused in the middle of a run: the next request is held.
    std::remove((folder + "/replies.txt").c_str());
    // The controller waits for the file go between requests 2 and 3, which gives the test a known
    // gap to pause in.
    const std::string waits = script(
        "for r in c 'm 0'; do printf '%s\\n' \"$r\"; read reply; echo \"$reply\" >> replies.txt; done\n"
        "while [ ! -e go ]; do sleep 0.01; done\n"
        "for r in 't 0 1' 'd 0'; do printf '%s\\n' \"$r\"; read reply; echo \"$reply\" >> replies.txt; done\n");
    ASSERT_EQ(run_start(run, *maze, waits, {}), 0);
    for (int i = 0; i < 10000 && reply_lines() < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Pause before creating go: the other way round, request 3 could be answered before the pause
    // takes hold.
    run_pause(run);
    write_file(folder + "/go", "");
    ASSERT_TRUE(wait_held(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reply_lines(), 2);
    run_resume(run);
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    EXPECT_EQ(reply_lines(), 4);
}

TEST_F(RunPause, StopAndQuitEndAPausedRunAtOnce) {
    const std::string controller = script(WALK);
    std::unique_ptr<Maze> maze = seeded_maze();
    run_set_start_paused(run, true);
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    ASSERT_TRUE(wait_held(1));
    EXPECT_TRUE(run_stop(run));
    EXPECT_TRUE(run_wait_idle(run, run_clock_ms() + 5000));
    // The held request 1 is dropped by the stop, not answered on the way out.
    EXPECT_EQ(reply_lines(), 0);
    run_quit(run);

    run_set_start_paused(run, true);
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    ASSERT_TRUE(wait_held(1));
    run_step(run);
    ASSERT_TRUE(wait_held(2));
    run_quit(run);
    EXPECT_FALSE(run_active(run));
    // The one line is the stepped reply to request 1; the first run left none, and quitting drops
    // the held request 2.
    EXPECT_EQ(reply_lines(), 1);

    // The next run is not paused unless asked.
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    // A run still paused would hold request 1 and miss this deadline.
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    EXPECT_FALSE(run_paused(run));
}

TEST_F(RunPause, PauseOnCrashHoldsTheRequestAfterTheCrash) {
    // Home of a cleared maze has the border below it: the third request crashes.
    const std::string controller = script(
        "for r in c 't 0 -1' 'm 0' 't 0 1' 'd 0'; do printf '%s\\n' \"$r\"; read reply; "
        "echo \"$reply\" >> replies.txt; done\n");
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    run_set_pause_on_crash(run, true);
    ASSERT_EQ(run_start(run, *maze, controller, {}), 0);
    // The crashing request 3 still gets its reply; the hold begins with request 4.
    ASSERT_TRUE(wait_held(4));
    EXPECT_EQ(reply_lines(), 3);
    // The last 'm 0' starts the third reply, and the substring runs to the end of the file, so
    // this also shows that nothing follows it.
    EXPECT_EQ(replies().substr(replies().rfind("m 0")), "m 0 0 0 2 0\n");
    run_resume(run);
    ASSERT_TRUE(run_wait_idle(run, run_clock_ms() + 30000));
    EXPECT_EQ(reply_lines(), 5);
}

}  // namespace
