// 5,000 runs through the run engine in one process, good controllers and
// misbehaving ones in turn, each ended in one of the ways a run ends. What
// the process holds at the end (descriptors, threads, resident memory) is
// what it held at the start, within a small margin for the allocator.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/run.h"
#include "maze/maze.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace {

// Resident memory in kilobytes.
long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Lane {
    const char* name;
    const char* body;  // a shell script; null for the sample controller
    enum { Wait, Stop, Quit, Destroy } end;
    int64_t limit;
};

const Lane LANES[] = {
    {"sample to its end", nullptr, Lane::Wait, 0},
    {"sample stopped at once", nullptr, Lane::Stop, 0},
    {"sample abandoned at once", nullptr, Lane::Quit, 0},
    {"sample destroyed while running", nullptr, Lane::Destroy, 0},
    {"garbage", "printf 'c\\nhello\\n'; read r\n", Lane::Wait, 0},
    {"exits early", "printf 'c\\n'; read r; exit 3\n", Lane::Wait, 0},
    {"ends inside a line", "printf 'c\\nt 0'; read r\n", Lane::Wait, 0},
    {"never reads", "printf 'c\\n'; while :; do printf 'm 0\\n'; done\n", Lane::Wait, 40},
    {"floods standard error",
     "i=0; while [ $i -lt 200 ]; do echo 0123456789 >&2; i=$((i+1)); done; "
     "printf 'c\\n'; read r; printf 'd 0\\n'; read r\n",
     Lane::Wait, 0},
    {"leaves a child holding the pipes", "sleep 100 & printf 'c\\n'; read r; exit 0\n", Lane::Wait, 0},
    {"never writes, stopped", "exec sleep 100\n", Lane::Stop, 0},
};

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        maze = maze_create(20, 15);
        for (size_t i = 0; i < std::size(LANES); i++) {
            if (LANES[i].body)
                controllers.push_back(write_script(scratch.file("lane" + std::to_string(i)), LANES[i].body));
            else
                controllers.push_back("cscuttel");
        }
    }

    // One run of lane; the output of every controller is thrown away.
    void run_lane(size_t lane) {
        const Lane& l = LANES[lane];
        RunHooks hooks;
        hooks.controller_output = [](void*, const char*, size_t) {};
        RunPtr run(run_create(hooks));
        ASSERT_TRUE(run);
        run_set_request_limit(*run, l.limit);
        ASSERT_EQ(run_start(*run, *maze, controllers[lane], {}), 0) << l.name;
        switch (l.end) {
        case Lane::Wait:
            ASSERT_TRUE(run_wait_idle(*run, run_clock_ms() + 60000)) << l.name;
            break;
        case Lane::Stop:
            run_stop(*run);
            break;
        case Lane::Quit:
            run_quit(*run);
            break;
        case Lane::Destroy:
            break;
        }
    }

    ScratchFolder scratch{"soak"};
    std::unique_ptr<Maze> maze;
    std::vector<std::string> controllers;
};

TEST_F(Soak, FiveThousandRunsLeaveTheProcessAsTheyFoundIt) {
    constexpr int RUNS = 5000;
    constexpr int WARM_UP = 200;  // the allocator's arenas settle first
    size_t descriptors = 0, threads = 0;
    long resident = 0;
    for (int i = 0; i < RUNS; i++) {
        if (i == WARM_UP) {
            descriptors = open_descriptors();
            threads = thread_count();
            resident = resident_kb();
        }
        run_lane(static_cast<size_t>(i) % std::size(LANES));
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(thread_count(), threads);
    const long grown = resident_kb() - resident;
    RecordProperty("resident_growth_kb", static_cast<int>(grown));
    EXPECT_LT(grown, 4096) << "resident memory grew by " << grown << " kB";
}

}  // namespace
