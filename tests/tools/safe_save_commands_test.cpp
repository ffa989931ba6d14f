// Every writer of a file in scuttel (generate -o, run --save, render -o) uses
// the safe save: run as processes against a full disk, links and read-only
// files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

class SafeSaveCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // A controller that ends the run at once, for run --save.
        write_script(dir / "ctl", "printf 'd 0\\n'; read r\n");
    }

    // Runs the shell line (scuttel is $S) in the folder; returns the exit
    // status and keeps standard error.
    int run(const std::string& line) {
        Ran ran = run_shell("S='" SCUTTEL_BIN "/scuttel' && " + line, dir.string());
        err = ran.err;
        return ran.status;
    }

    ScratchFolder scratch{"save-commands"};
    const fs::path dir = scratch.path();
    std::string err;
};

// Each command writes a file of some 20 kB or more, which begins with
// begins, to the name FILE.
const struct {
    const char* what;
    const char* command;
    int failure;
    const char* begins;
} WRITERS[] = {
    {"generate", "$S generate --size 64x64 --seed 3 -o FILE", 1, "64 64 "},
    {"run", "$S run --maze big.maz --save FILE -- ./ctl", 2, "64 64 "},
    {"render", "$S render big.maz -o FILE", 2, "\x89PNG"},
};

std::string with_file(const char* command, const std::string& name) {
    std::string line = command;
    line.replace(line.find("FILE"), 4, name);
    return line;
}

}  // namespace

TEST_F(SafeSaveCommands, AFullDiskLeavesTheOldFile) {
    ASSERT_EQ(run("$S generate --size 64x64 --seed 4 -o big.maz"), 0);
    for (const auto& writer : WRITERS) {
        SCOPED_TRACE(writer.what);
        write_file(dir / "old.maz", "1 1 0 0\nf800\n");
        // A file size limit fails the write part way, as a full disk does;
        // the commands ignore the signal it sends, as the shell's trap does.
        int status = run("trap '' XFSZ; ulimit -f 4; " + with_file(writer.command, "old.maz"));
        EXPECT_EQ(status, writer.failure);
        EXPECT_NE(err.find("write error on file\n"), std::string::npos) << err;
        EXPECT_NE(err.find("old.maz"), std::string::npos) << err;
        EXPECT_EQ(read_file(dir / "old.maz"), "1 1 0 0\nf800\n");
    }
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir))
        files += entry.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0u) << "no temporary file is left behind";
}

TEST_F(SafeSaveCommands, ALinkIsFollowedAndAReadOnlyFileRefused) {
    ASSERT_EQ(run("$S generate --size 64x64 --seed 4 -o big.maz"), 0);
    for (const auto& writer : WRITERS) {
        SCOPED_TRACE(writer.what);
        fs::remove(dir / "target.maz");
        fs::remove(dir / "link.maz");
        fs::create_symlink("target.maz", dir / "link.maz");
        EXPECT_EQ(run(with_file(writer.command, "link.maz")), 0) << err;
        EXPECT_TRUE(fs::is_symlink(dir / "link.maz"));
        EXPECT_EQ(read_file(dir / "target.maz").substr(0, std::strlen(writer.begins)), writer.begins);

        write_file(dir / "locked.maz", "old\n");
        chmod((dir / "locked.maz").c_str(), 0444);
        EXPECT_EQ(run(with_file(writer.command, "locked.maz")), writer.failure);
        EXPECT_NE(err.find("cannot open file\n"), std::string::npos) << err;
        EXPECT_EQ(read_file(dir / "locked.maz"), "old\n");
    }
}
