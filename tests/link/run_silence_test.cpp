// The run's silence watch with real controllers; the times asked about are
// the test's own, so nothing here waits two seconds.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "link/run.h"
#include "maze/maze.h"
#include "tests/support/files.h"

namespace {

class RunSilence : public testing::Test {
protected:
    void SetUp() override {
        maze = maze_create(20, 15);
        run.reset(run_create(RunHooks{}));
        ASSERT_NE(run, nullptr);
    }
    void TearDown() override {
        if (run)
            run_quit(*run);
    }
    std::string script(const std::string& body) { return write_script(scratch.file("ctl"), body); }
    // Waits (in real time, briefly) until the reader waits for request with
    // partial come of it; returns when the silence began.
    int64_t wait_for_silence(int64_t request, const std::string& partial) {
        for (int i = 0; i < 4000; i++) {
            const int64_t now = run_clock_ms();
            Silence s = run_silence(*run, now);
            if (s.waiting && s.request == request && s.partial == partial)
                return now - s.waited_ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the reader never waited for request " << request;
        return 0;
    }
    ScratchFolder scratch{"silence"};
    std::unique_ptr<Maze> maze;
    RunPtr run;
};

TEST_F(RunSilence, TheHintIsDueAfterTwoSecondsOfSilenceAndOnlyOnce) {
    ASSERT_EQ(run_start(*run, *maze, script("printf 'c\\n'; read r; exec sleep 100\n"), {}), 0);
    const int64_t since = wait_for_silence(2, "");  // the reply to request 1
    Silence due;
    EXPECT_FALSE(run_silence_due(*run, since + SILENCE_HINT_MS - 1, due));
    ASSERT_TRUE(run_silence_due(*run, since + SILENCE_HINT_MS, due));
    EXPECT_EQ(due.waited_ms, SILENCE_HINT_MS);
    EXPECT_EQ(due.request, 2);
    EXPECT_EQ(due.partial, "");
    EXPECT_FALSE(run_silence_due(*run, since + 60000, due));
}

TEST_F(RunSilence, AnUnfinishedLineIsNoRequest) {
    ASSERT_EQ(run_start(*run, *maze, script("printf 'c\\n'; read r; printf 'm 0'; exec sleep 100\n"), {}), 0);
    wait_for_silence(2, "m 0");
    Silence due;
    ASSERT_TRUE(run_silence_due(*run, run_clock_ms() + SILENCE_HINT_MS + 10, due));
    EXPECT_EQ(silence_hint(due.request, due.waited_ms / 1000, due.partial).substr(0, 65),
              "Waiting for request 2 for 2 s: received 'm 0' but no line end yet");
}

// A controller that is answered at once is never silent.
TEST_F(RunSilence, ABusyRunIsNotSilent) {
    ASSERT_EQ(run_start(*run, *maze, script("printf 'c\\n'; read r; printf 'd 0\\n'; read r\n"), {}), 0);
    ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000));
    Silence due;
    EXPECT_FALSE(run_silence_due(*run, run_clock_ms() + 60000, due));
}
}  // namespace
