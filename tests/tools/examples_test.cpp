// The example controllers of the docs, run through scuttel run: an example
// that no longer works would teach the wrong protocol.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/program.h"

namespace {

// Runs command through sh; its standard output is what counts.
Ran run(const std::string& command) { return run_shell(command); }

// Both examples follow the wall on their right for 200 steps: no crash, and
// on the same maze the same result.
TEST(Examples, FollowTheWallWithoutACrashAndAgree) {
    std::string maze = testing::TempDir() + "examples.maz";
    ASSERT_EQ(run("'" SCUTTEL_BIN "/scuttel' generate --seed 7 -o '" + maze + "'").status, 0);

    Ran c = run("'" SCUTTEL_BIN "/scuttel' run --maze '" + maze + "' '" SCUTTEL_BIN "/follow_wall'");
    ASSERT_EQ(c.status, 0) << c.out;
    EXPECT_NE(c.out.find("Moves made: 200\n"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("Crashes against walls: 0\n"), std::string::npos) << c.out;

    if (std::system("python3 -c '' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3 here for the Python example";
    Ran python =
        run("'" SCUTTEL_BIN "/scuttel' run --maze '" + maze + "' '" SCUTTEL_SOURCE_DIR "/examples/follow_wall.py'");
    ASSERT_EQ(python.status, 0) << python.out;
    EXPECT_EQ(python.out, c.out);
}

// cscuttel's walk is random: the same SCUTTEL_SEED repeats it exactly.
TEST(Examples, TheSampleControllerRepeatsItsWalkForOneSeed) {
    std::string maze = testing::TempDir() + "seeded.maz";
    ASSERT_EQ(run("'" SCUTTEL_BIN "/scuttel' generate --seed 3 -o '" + maze + "'").status, 0);
    auto walk = [&](const char* seed) {
        std::string trace = testing::TempDir() + "seeded.trace";
        Ran ran = run(std::string("SCUTTEL_SEED=") + seed + " '" SCUTTEL_BIN "/scuttel' run --maze '" + maze +
                      "' --trace '" + trace + "'");
        EXPECT_EQ(ran.status, 0);
        return run("cat '" + trace + "'").out;
    };
    std::string first = walk("11");
    EXPECT_EQ(walk("11"), first);
    EXPECT_NE(walk("12"), first);
}

}  // namespace
