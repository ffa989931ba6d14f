// What the scuttel command loads: no GUI library, so that it starts as fast
// as a plain C program on a machine without a display.

#include <gtest/gtest.h>

#include <cstdio>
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
    EXPECT_NE(libraries.find("libpng"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libQt"), std::string::npos) << libraries;
}
