// The example controllers of the README, run through scuttel run: an example
// that no longer works would teach the wrong protocol.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Ran {
    int status;
    std::string out;
};

Ran run(const std::string& command) {
    Ran ran{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return ran;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        ran.out.append(buffer, n);
    int status = pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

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
    Ran python = run("'" SCUTTEL_BIN "/scuttel' run --maze '" + maze + "' '" SCUTTEL_SOURCE_DIR
                     "/examples/follow_wall.py'");
    ASSERT_EQ(python.status, 0) << python.out;
    EXPECT_EQ(python.out, c.out);
}

}  // namespace
