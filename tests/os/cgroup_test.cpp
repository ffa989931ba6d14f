/*
 * Runs process_probe inside cgroups and checks that a memory bound and a process bound take
 * effect, that CPU time is counted, and that removing a cgroup ends what still runs in it. The
 * fixture makes one home before a test and removes it afterwards; a test makes its own cgroups
 * under that home. A process joins a cgroup at its start, through the procs files put in its
 * options. The usage counters are read before the cgroup is removed.
 */
#include "os/cgroup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "tests/support/program.h"

namespace {

class CgroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!cgroup_home_make("scuttel-test", home, why))
            GTEST_SKIP() << "no cgroup can be made here (" << why << "): the cgroup bounds are not tested";
    }
    // Runs after a skip in SetUp too, since GoogleTest still calls it then. The path is copied
    // first, so the check does not depend on what the removal leaves in home.
    void TearDown() override {
        const std::string folder = home.memory;
        cgroup_home_remove(home);
        if (!folder.empty()) {
            EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder;
        }
    }
    // Starts process_probe with arguments in cgroup; what it printed until
    // it printed until, or ended.
    std::string probe(const Cgroup& cgroup, const std::vector<std::string>& arguments, Process& p,
                      const std::string& until = "") {
        ProcessOptions options;
        options.cgroups = cgroup_procs_files(cgroup);
        std::string why;
        // EXPECT, not ASSERT: ASSERT returns without a value, which a function returning a string
        // cannot do.
        EXPECT_EQ(process_start(p, "process_probe", arguments, why, options), 0) << why;
        std::string out;
        char buffer[256];
        for (;;) {
            int64_t n = process_read(p, buffer, sizeof buffer, -1, append_output, &errors);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
            // Searches the whole output, not the last piece, so an until split over two reads is
            // still found.
            if (!until.empty() && out.find(until) != std::string::npos)
                break;
        }
        return out;
    }
    CgroupHome home;
    std::string errors;
};

TEST_F(CgroupTest, BoundsTheMemoryAndTheProcessesOfARunTogether) {
    Cgroup memory, processes;
    std::string why;
    ASSERT_TRUE(cgroup_make(home, "memory", {64u << 20, 0}, memory, why)) << why;
    ASSERT_TRUE(cgroup_make(home, "processes", {0, 8}, processes, why)) << why;

    // Touching more than the bound kills it: no allocation fails first.
    Process hog;
    // The probe prints only after touching its 256 MB, so empty output means it died while
    // touching them.
    EXPECT_EQ(probe(memory, {"process_probe", "alloc", "256"}, hog), "");
    process_end(hog, 10000, append_output, &errors);
    EXPECT_EQ(process_describe_exit(hog), "was killed by signal 9 (SIGKILL)");
    EXPECT_GE(cgroup_usage(memory).oom_kills, 1u);
    EXPECT_EQ(cgroup_usage(processes).oom_kills, 0u);

    // The probe and its children are 8 at most; the forks beyond are refused.
    Process forks;
    const std::string started = probe(processes, {"process_probe", "fork", "20"}, forks, "\n");
    EXPECT_EQ(started, "7\n");
    // The probe takes one of the 8 places, leaving 7 for children: of 20 forks, 13 are refused.
    EXPECT_GE(cgroup_usage(processes).refused_forks, 13u);
    process_end(forks, 0, append_output, &errors);
    EXPECT_TRUE(cgroup_remove(memory));
    EXPECT_TRUE(cgroup_remove(processes));
}

TEST_F(CgroupTest, CountsTheCpuTimeOfAllItsProcessesAndEndsWhatIsLeft) {
    Cgroup cgroup;
    std::string why;
    ASSERT_TRUE(cgroup_make(home, "cpu", {}, cgroup, why)) << why;
    if (cgroup.cpu.empty())
        GTEST_SKIP() << "this machine counts no CPU time per cgroup";
    ProcessOptions options;
    options.cgroups = cgroup_procs_files(cgroup);
    Process p;
    ASSERT_EQ(process_start(p, "process_probe", {"process_probe", "spin-fork"}, why, options), 0) << why;
    // 200000 microseconds is 0.2 s of CPU time, summed over parent and child.
    while (cgroup_usage(cgroup).cpu_us < 200000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Its spinning child is still in it: removing the cgroup ends it too.
    EXPECT_TRUE(cgroup_remove(cgroup));
    process_end(p, 0, append_output, &errors);
}

}  // namespace
