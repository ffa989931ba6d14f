// scuttel generate and scuttel check, run as processes.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "maze/maze.h"
#include "maze/maze_check.h"
#include "maze/maze_file.h"
#include "tests/support/files.h"
#include "tests/support/maze_text.h"
#include "tests/support/program.h"

namespace {

namespace fs = std::filesystem;

using Result = Ran;

// A scratch folder per test, removed afterwards.
class MazeCommands : public ::testing::Test {
protected:
    // Runs scuttel with the arguments (already quoted for the shell) in the
    // scratch folder, with input on its standard input; out names where its
    // standard output goes (the result's out is empty unless it is "out").
    Result run(const std::string& args, const std::string& input = "", const std::string& out = "out") {
        // "out" means no redirection, so run_shell captures the output. Any other name is pasted
        // unquoted into the shell command, so it must not contain spaces or characters the shell
        // treats specially.
        const std::string redirect = out == "out" ? "" : " >" + out;
        // SCUTTEL_BIN is a string literal joined to its neighbours at compile time, and the single
        // quotes keep a path with spaces in one piece. The command runs in dir_, so a bare name
        // such as m.maz in args is the same file as file("m.maz").
        return run_shell("'" SCUTTEL_BIN "/scuttel' " + args + redirect, dir_.string(), input);
    }

    fs::path file(const std::string& name) const { return dir_ / name; }

    // Must stay declared before dir_, which is initialised from it: members are initialised in the
    // order of their declaration.
    ScratchFolder scratch_{"maze-commands"};
    const fs::path dir_ = scratch_.path();
};

// The file that generation in this process gives for the same settings.
std::string expected_maze(int32_t xext, int32_t yext, bool random, unsigned seed, float walls, int32_t corn,
                          int32_t heap) {
    // The seed is set right before generation, so that the random sequence starts at its first
    // number. With random false a null source goes to maze_generate, and the seed is then just a
    // filler in the tables below.
    std::unique_ptr<Maze> maze = maze_create(xext, yext);
    std::srand(seed);
    maze_generate(*maze, random ? random_source : nullptr, walls, corn, heap);
    return maze_to_text(*maze);
}

// Sums in 64 bits because a maze of the largest size, 16777216 fields with up to 255 corn each,
// could hold 4278190080, more than an int32_t can.
int64_t corn_total(const Maze& maze) {
    int64_t total = 0;
    for (Cell cell : maze.cells)
        total += cell & CELL_CORN;
    return total;
}

}  // namespace

TEST_F(MazeCommands, GenerateWithSeedMatchesTheSimulatorsGeneration) {
    struct Case {
        std::string args;
        int32_t xext, yext;
        bool random;
        unsigned seed;
        float walls;
        int32_t corn, heap;
    };
    // The seeds include 4294967295, the largest 32-bit value, and a size may be written with a
    // capital X. The rows with --clear expect 0.75 as walls in one case and 0.0 in the others, as
    // the wall share is not meant to count without a random source.
    const Case cases[] = {
        {"--seed 1", 20, 15, true, 1, 0.75f, 500, 8},
        {"--seed 4294967295", 20, 15, true, 4294967295u, 0.75f, 500, 8},
        {"--seed 7 --size 9x4 --walls 0.3 --corn 40 --heap 3", 9, 4, true, 7, 0.3f, 40, 3},
        {"--size 64X64 --walls 1 --corn 0 --heap 255 --seed 12", 64, 64, true, 12, 1.0f, 0, 255},
        {"--seed 5 --size 1x1", 1, 1, true, 5, 0.75f, 500, 8},
        {"--clear", 20, 15, false, 0, 0.75f, 500, 8},
        {"--clear --corn 0", 20, 15, false, 0, 0.0f, 0, 8},
        {"--clear --size 3x5 --corn 7 --heap 255", 3, 5, false, 0, 0.0f, 7, 255},
    };
    for (const Case& c : cases) {
        // The expectations below do not stop the loop, so the trace tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.args);
        Result r = run("generate " + c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected_maze(c.xext, c.yext, c.random, c.seed, c.walls, c.corn, c.heap));
    }
}

// No seed is given, so the text is not compared with a known maze. The output is read back and
// checked for its extents, its corn total and the rules of a sound maze.
TEST_F(MazeCommands, GenerateDefaults) {
    Result r = run("generate");
    ASSERT_EQ(r.status, 0) << r.err;
    std::unique_ptr<Maze> maze = maze_from_text(r.out);
    ASSERT_TRUE(maze);
    EXPECT_EQ(maze->xext, 20);
    EXPECT_EQ(maze->yext, 15);
    EXPECT_EQ(corn_total(*maze), 500);
    EXPECT_EQ(maze_check(*maze, nullptr, nullptr), 0);
}

TEST_F(MazeCommands, GenerateTakesTheLargestSize) {
    // The output file is opened before anything is generated, so a name that
    // cannot be opened shows that the size was taken, without the time of
    // making and writing sixteen million fields.
    struct Case {
        std::string size;
        int status;
    };
    // The limit is on the number of fields, not on either side: 4096 times 4096 and 1 times
    // 16777216 both give 16777216 and are taken. 4097 times 4096 gives 16781312, and 1x16777217 is
    // one field too many. Status 1 means that only opening the file failed, status 2 that the size
    // was refused.
    const Case cases[] = {{"4096x4096", 1}, {"1x16777216", 1}, {"4097x4096", 2}, {"1x16777217", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        Result r = run("generate --size " + c.size + " -o no/such/folder/big.maz");
        EXPECT_EQ(r.status, c.status) << r.err;
    }
}

TEST_F(MazeCommands, GenerateToFile) {
    Result r = run("generate --seed 3 -o maze.maz");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(file("maze.maz")), expected_maze(20, 15, true, 3, 0.75f, 500, 8));

    // An existing file is replaced as a whole.
    r = run("generate --seed 3 --size 2x1 --output maze.maz");
    EXPECT_EQ(r.status, 0);
    // The second maze is much shorter than the first, so bytes left over from the old file would
    // show up at the end.
    EXPECT_EQ(read_file(file("maze.maz")), expected_maze(2, 1, true, 3, 0.75f, 500, 8));
}

TEST_F(MazeCommands, GenerateReportsFileErrors) {
    struct Case {
        std::string args;
        std::string out;  // where standard output goes
        std::string err;
    };
    // On Linux, /dev/full opens normally but fails each write as if the disk were full. A 64x64
    // maze is 4096 words of four digits and a separator, about 20 KB, so the error can come up
    // while writing and not just at closing. Both moments must give the same message and name the
    // target.
    const Case cases[] = {
        {"-o no/such/folder/x.maz", "out", "cannot open file\nno/such/folder/x.maz\n"},
        // Small enough to sit in the stream's buffer until it is closed.
        {"-o /dev/full", "out", "write error on file\n/dev/full\n"},
        {"--size 64x64 -o /dev/full", "out", "write error on file\n/dev/full\n"},
        {"", "/dev/full", "write error on file\nstandard output\n"},
        {"--size 64x64", "/dev/full", "write error on file\nstandard output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args + " >" + c.out);
        Result r = run("generate --seed 1 " + c.args, "", c.out);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(MazeCommands, GenerateUsageErrorsNameTheOption) {
    struct Case {
        std::string args;
        std::string option;
    };
    // Several values lie just past a limit: 2147483648 for a signed and 4294967296 for an unsigned
    // 32-bit number, 256 for the heap. nan compares false with both 0 and 1, so a test for "below
    // 0 or above 1" alone would let it through. The row with a bare --size leaves out the value.
    const Case cases[] = {
        {"--size 0x5", "--size"},
        {"--size 5x0", "--size"},
        {"--size 20", "--size"},
        {"--size x15", "--size"},
        {"--size 20x15x2", "--size"},
        {"--size -20x15", "--size"},
        {"--size 4097x4096", "--size"},
        {"--size 16777217x1", "--size"},
        {"--size 99999999999x1", "--size"},
        {"--walls 1.5", "--walls"},
        {"--walls -0.1", "--walls"},
        {"--walls nan", "--walls"},
        {"--walls 0.5x", "--walls"},
        {"--walls ''", "--walls"},
        {"--corn -1", "--corn"},
        {"--corn 2147483648", "--corn"},
        {"--corn many", "--corn"},
        {"--heap 0", "--heap"},
        {"--heap 256", "--heap"},
        {"--seed -1", "--seed"},
        {"--seed 4294967296", "--seed"},
        {"--seed x", "--seed"},
        {"--size", "--size"},
        {"--bogus", "--bogus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = run("generate " + c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // Looks just for the option's name, so the rest of the message can be reworded without
        // touching this test.
        EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
    }
}

TEST_F(MazeCommands, GenerateAcceptsTheEdgesOfEachRange) {
    // The counterparts of the refused values above, such as 255 against 256. A corn count of
    // 2147483647 cannot fit in the default 300 fields, which hold at most 300 times 255 = 76500,
    // yet the command must still succeed.
    const std::string args[] = {
        "--size 1x1",   "--size 4096x1",     "--size 1x4096",     "--walls 0", "--walls 1",
        "--walls 1e-3", "--corn 0",          "--corn 2147483647", "--heap 1",  "--heap 255",
        "--seed 0",     "--seed 4294967295", "--clear --walls 1",
    };
    for (const std::string& a : args) {
        SCOPED_TRACE(a);
        Result r = run("generate " + a + " -o m.maz");
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

TEST_F(MazeCommands, HelpOnEachCommand) {
    for (const char* command : {"generate", "check"}) {
        SCOPED_TRACE(command);
        // Help that was asked for goes to standard output with status 0, while a usage error gives
        // status 2 and writes to standard error.
        Result r = run(std::string(command) + " --help");
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find(command), std::string::npos);
    }
}

TEST_F(MazeCommands, CheckListsBrokenRules) {
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::string out;
    };
    // A text starts with the extents and the home's x and y, then has one hex word per field, top
    // row first. The bits are walls at +x 0x1000, +y 0x2000, -x 0x4000 and -y 0x8000, the home
    // mark 0x0800, and corn in the low byte. In "cleared", c800 is field (0, 0): walls at -y and
    // -x plus the home mark. A wall between two fields must be set in both words.
    const Case cases[] = {
        {"cleared", "2 2 0 0\n6000 3000\nc800 9000\n", 0, ""},
        {"worked example", "4 2 1 0\n6000 3000 6000 3007\nc002 8800 8000 9000\n", 0, ""},
        {"hand-written leniently", "2 2 0x0 00\n6000\n3000\nC800 9000", 0, ""},
        {"one-sided wall", "3 1 0 0\ne800 b000 b000\n", 1,
         "fields (1, 0) and (2, 0) disagree: (1, 0) has a wall on its +x side (0x1000), (2, 0) none on its -x "
         "side (0x4000)\n"},
        {"wall only from the other side", "2 2 0 0\n6000 3000\nc800 d000\n", 1,
         "fields (0, 0) and (1, 0) disagree: (0, 0) has no wall on its +x side (0x1000), (1, 0) has one on its -x "
         "side (0x4000)\n"},
        {"wall across rows", "1 2 0 0\nf000\nd800\n", 1,
         "fields (0, 1) and (0, 0) disagree: (0, 1) has a wall on its -y side (0x8000), (0, 0) none on its "
         "+y side (0x2000)\n"},
        {"open border", "2 2 0 0\n6000 1000\nc800 9000\n", 1,
         "field (1, 1) has no border wall on its +y side (0x2000)\n"},
        {"open border all round", "1 1 0 0\n0800\n", 1,
         "field (0, 0) has no border wall on its +x side (0x1000)\n"
         "field (0, 0) has no border wall on its +y side (0x2000)\n"
         "field (0, 0) has no border wall on its -x side (0x4000)\n"
         "field (0, 0) has no border wall on its -y side (0x8000)\n"},
        {"no home mark", "2 1 1 0\ne000 b000\n", 1, "home field (1, 0) has no home mark (0x0800)\n"},
        {"two home marks", "2 1 0 0\ne800 b800\n", 1, "field (1, 0) has a home mark (0x0800) but the home is (0, 0)\n"},
        {"mark elsewhere", "2 1 1 0\ne800 b000\n", 1,
         "field (0, 0) has a home mark (0x0800) but the home is (1, 0)\n"
         "home field (1, 0) has no home mark (0x0800)\n"},
        {"no home", "2 1 -1 -1\ne000 b000\n", 1, "the home (-1, -1) is not a field of the 2 by 1 maze\n"},
        {"home beyond the extents", "2 1 2 0\ne000 b800\n", 1,
         "the home (2, 0) is not a field of the 2 by 1 maze\n"
         "field (1, 0) has a home mark (0x0800) but the home is (2, 0)\n"},
        {"corn at home", "2 1 0 0\ne80c b000\n", 1, "home field (0, 0) holds 12 corn\n"},
        {"spare bits", "2 1 0 0\ne800 b500\n", 1, "field (1, 0) has unused bits 0x0500 set (bits 8 to 10)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file("m.maz"), c.text);
        Result r = run("check m.maz");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        // Broken rules are the command's result, so they go to standard output with status 1.
        // Standard error stays empty, unlike for a file that cannot be read.
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(MazeCommands, CheckListsInFileOrder) {
    // Top row first, left to right: the order in which a teacher reads the file.
    write_file(file("m.maz"), "2 2 0 0\n6100 1000\nc800 9200\n");
    // 6100 is field (0, 1) and 9200 is field (1, 0), so a scan starting at y = 0 would name (1, 0)
    // first and fail here.
    Result r = run("check m.maz");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "field (0, 1) has unused bits 0x0100 set (bits 8 to 10)\n"
              "field (1, 1) has no border wall on its +y side (0x2000)\n"
              "field (1, 0) has unused bits 0x0200 set (bits 8 to 10)\n");
}

TEST_F(MazeCommands, CheckUnreadableFiles) {
    struct Case {
        const char* name;
        const char* text;  // null: the file does not exist
        std::string err;
    };
    // The header "4096 4096" is within the size limit but just one word follows, so reading runs
    // out of data. "4097 4097" is over the limit. Both must end in the same read error.
    const Case cases[] = {
        {"missing", nullptr, "cannot open file\nm.maz\n"},
        {"empty", "", "read error on file\nm.maz\n"},
        {"truncated", "2 2 0 0\n6000 3000\nc800\n", "read error on file\nm.maz\n"},
        {"letters for words", "2 1 0 0\nwall wall\n", "read error on file\nm.maz\n"},
        {"huge extents", "4096 4096 0 0\n0000\n", "read error on file\nm.maz\n"},
        {"beyond the bound", "4097 4097 0 0\n0000\n", "read error on file\nm.maz\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Removes what an earlier row wrote, so that a row with null text finds no file wherever
        // it stands in the table. The error_code overload reports a failure through its argument
        // and does not throw.
        fs::remove(file("m.maz"), ignored);
        if (c.text)
            write_file(file("m.maz"), c.text);
        Result r = run("check m.maz");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(MazeCommands, CheckReadsStandardInput) {
    Result generated = run("generate --seed 4");
    ASSERT_EQ(generated.status, 0);
    // Feeds the generated text straight back in, so the output of generate must pass check
    // unchanged.
    Result r = run("check -", generated.out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");

    r = run("check -", "1 1 0 0\n0800\n");
    EXPECT_EQ(r.status, 1);
    // The header promises one field but no word follows, which is a read error and not a broken
    // rule. The message gives "-" in place of a file name.
    r = run("check -", "1 1 0 0\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "read error on file\n-\n");
}

TEST_F(MazeCommands, CheckNeedsOneFile) {
    EXPECT_EQ(run("check").status, 2);
    EXPECT_EQ(run("check a.maz b.maz").status, 2);
}
