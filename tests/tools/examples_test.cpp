// The example controllers of the README, run through scuttel run: an example
// that no longer works would teach the wrong protocol.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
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

// The README's sample results, run as the README writes them (in a scratch
// folder with the repo's examples beside it, scuttel on PATH): each command
// and its output must stand in the README verbatim, and give that output.
TEST(Examples, ReadmeResultsAreWhatTheCommandsPrint) {
    if (std::system("python3 -c '' 2>/dev/null") != 0)
        GTEST_SKIP() << "no python3 here for the Python example";
    std::stringstream text;
    for (const char* file :
         {"README.md", "docs/learner-guide.md", "docs/teacher-guide.md", "docs/protocol.md", "docs/formats.md"}) {
        std::ifstream in(std::string(SCUTTEL_SOURCE_DIR "/") + file);
        text << in.rdbuf();
    }
    const std::string readme = text.str();

    const std::string dir = testing::TempDir() + "scuttel_readme_" + std::to_string(getpid());
    const std::string shell = "mkdir -p '" + dir + "' && cd '" + dir +
                              "' && ln -sfn '" SCUTTEL_SOURCE_DIR "/examples' examples && PATH='" SCUTTEL_BIN
                              "':\"$PATH\" && ";
    struct Case {
        std::string command;
        std::string output;
    };
    const Case cases[] = {
        {"scuttel generate --seed 7 -o maze7.maz", ""},
        {"scuttel run --maze maze7.maz examples/follow_wall.py",
         "Corn collected: 41\nMoves made: 200\nCrashes against walls: 0\nScore: 620\n"},
        {"scuttel run --json --maze maze7.maz examples/follow_wall.py",
         "{\"corn_collected\":41,\"moves_made\":200,\"crashes_against_walls\":0,\"score\":620,"
         "\"end\":\"done\",\"error_code\":0,\"error\":null,\"detail\":null,\"elapsed_ms\":173,"
         "\"requests\":558,\"controller_exit\":null}\n"},
        {"scuttel run --json -- sh -c 'printf \"c\\nm 0\\nm 3\\n\"; sleep 1'",
         "{\"corn_collected\":0,\"moves_made\":1,\"crashes_against_walls\":0,\"score\":-1,"
         "\"end\":\"error\",\"error_code\":-6,\"error\":\"read error on pipe\","
         "\"detail\":\"request 3 'm 3': no scuttel with id 3\",\"elapsed_ms\":2,\"requests\":2,"
         "\"controller_exit\":null}\n"},
    };
    // A run's wall time differs from one run to the next; all else must not.
    const std::regex elapsed("\"elapsed_ms\":[0-9]+");
    auto timeless = [&](const std::string& out) { return std::regex_replace(out, elapsed, "\"elapsed_ms\":_"); };
    for (const Case& c : cases) {
        EXPECT_NE(readme.find(c.command + "\n"), std::string::npos) << "not in the docs: " << c.command;
        EXPECT_NE(readme.find("\n" + c.output), std::string::npos) << "not in the docs: " << c.output;
        Ran ran = run(shell + c.command + " 2>/dev/null");
        EXPECT_EQ(timeless(ran.out), timeless(c.output)) << c.command;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
