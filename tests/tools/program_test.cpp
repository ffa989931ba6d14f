// The scuttel command as a whole: what it loads (no GUI library, so that it
// starts as fast as a plain C program on a machine without a display), and
// that no subcommand loses its output silently.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

TEST(ScuttelProgram, LoadsNoQtLibrary) {
    const std::string command = std::string("ldd ") + SCUTTEL_BIN + "/scuttel";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string libraries;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        libraries += buffer;
    ASSERT_EQ(pclose(pipe), 0) << libraries;
    // ldd listed what it loads (the C library at least), and Qt is not among it.
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}

// Every subcommand that writes to standard output says so when the output
// was lost (a full disk, here /dev/full), instead of exiting as if it had
// been written.
TEST(ScuttelProgram, ReportsLostStandardOutput) {
    const std::string dir = testing::TempDir() + "scuttel_program_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    {
        std::ofstream(dir + "/faulty.maz") << "2 1 0 0\n5000 5000\n";  // faults to list
    }
    struct Case {
        const char* args;
        int status;
    };
    const Case cases[] = {
        {"check faulty.maz", 2},  {"check - <faulty.maz", 2}, {"--help", 2},
        {"run --help", 2},        {"render --help", 2},       {"run", 2},
        {"generate --seed 1", 1},  // generate's own status for a file it could not write
    };
    for (const Case& c : cases) {
        const std::string command = "cd '" + dir + "' && '" SCUTTEL_BIN "/scuttel' " + c.args + " >/dev/full 2>err";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << c.args << ": " << status;
        std::ifstream in(dir + "/err");
        std::stringstream err;
        err << in.rdbuf();
        EXPECT_NE(err.str().find("write error on file\nstandard output\n"), std::string::npos)
            << c.args << ": " << err.str();
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}
