// Micromouse contest mazes wherever scuttel reads a maze: check, convert,
// render, run and a grading suite, run as processes.

#include <gtest/gtest.h>

#include <string>

#include "maze/maze.h"
#include "tests/support/files.h"
#include "tests/support/maze_text.h"
#include "tests/support/program.h"

namespace {

// A 4 x 4 maze with a start and one goal in the middle.
const char* const CONTEST =
    "o---o---o---o---o\n"
    "|               |\n"
    "o   o---o---o   o\n"
    "|   | G         |\n"
    "o   o   o---o   o\n"
    "|   |   |       |\n"
    "o   o   o   o---o\n"
    "| S             |\n"
    "o---o---o---o---o\n";

// GoogleTest builds a new fixture object for each test, so each one starts with its own scratch
// folder. That is why two tests can both write contest.txt, and why files are named without a path
// in the commands.
class MicromouseCommands : public ::testing::Test {
protected:
    // The arguments go into the shell command unquoted, so the shell splits them into words; a
    // name with spaces would need its own quotes. input becomes the command's standard input.
    Ran scuttel(const std::string& args, const std::string& input = "") {
        return run_shell("'" SCUTTEL_BIN "/scuttel' " + args, scratch_.path().string(), input);
    }

    ScratchFolder scratch_{"micromouse-commands"};
};

// The three cases pin down three exit statuses: 0 with no output for a whole maze, 1 with the mend
// reported on standard output, and 2 with the position on standard error when the text cannot be
// read.
TEST_F(MicromouseCommands, CheckReadsAContestTextAndSaysWhatItMended) {
    write_file(scratch_.file("good.txt"), CONTEST);
    Ran good = scuttel("check good.txt");
    EXPECT_EQ(good.status, 0) << good.out << good.err;
    EXPECT_EQ(good.out, "");

    std::string open = CONTEST;
    // The first match is the top border. Replacing 17 characters leaves its newline in place and
    // opens the second field from the left; y counts upwards from the bottom row, so that field is
    // (1, 3).
    open.replace(open.find("o---o---o---o---o\n"), 17, "o---o   o---o---o");
    write_file(scratch_.file("open.txt"), open);
    Ran gap = scuttel("check open.txt");
    EXPECT_EQ(gap.status, 1);
    EXPECT_EQ(gap.out, "field (1, 3) had no border wall on its +y side: closed\n");

    std::string broken = CONTEST;
    broken[broken.find("o   o---o---o   o")] = ' ';
    write_file(scratch_.file("broken.txt"), broken);
    Ran refused = scuttel("check broken.txt");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "read error on file\nbroken.txt\nline 3, column 1: a post (o) is missing\n");
}

TEST_F(MicromouseCommands, ConvertWritesEitherFormatAndRoundTrips) {
    write_file(scratch_.file("contest.txt"), CONTEST);
    Ran to_maz = scuttel("convert --goal-corn 4 contest.txt contest.maz");
    ASSERT_EQ(to_maz.status, 0) << to_maz.err;
    std::unique_ptr<Maze> maze = maze_from_text(read_file(scratch_.file("contest.maz")));
    ASSERT_TRUE(maze);
    EXPECT_EQ(maze->xext, 4);
    EXPECT_EQ(maze->home_x, 0);
    EXPECT_EQ(maze->home_y, 0);
    // The G stands in the second row from the top, which is y = 2, and in column x = 1. The mask
    // drops the wall bits, leaving the 4 given by --goal-corn.
    EXPECT_EQ(maze_cell(*maze, 1, 2) & CELL_CORN, 4);
    EXPECT_EQ(scuttel("check contest.maz").status, 0);

    Ran back = scuttel("convert contest.maz -");
    EXPECT_EQ(back.status, 0) << back.err;
    // The heap of 4 turns back into a plain G, so the text must match byte for byte.
    EXPECT_EQ(back.out, CONTEST);

    // Standard input in, a .maz forced out of a .maz.
    Ran piped = scuttel("convert --goal-corn 4 --to maz - -", CONTEST);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, read_file(scratch_.file("contest.maz")));

    // A generated maze has heaps of several sizes: no contest text holds it.
    ASSERT_EQ(scuttel("generate --seed 3 -o random.maz").status, 0);
    Ran unfit = scuttel("convert random.maz random.txt");
    EXPECT_EQ(unfit.status, 1);
    // The match stops at the bracket, so the test does not depend on which field is named.
    EXPECT_NE(unfit.err.find("cannot be written as a micromouse maze: field ("), std::string::npos) << unfit.err;
    EXPECT_EQ(read_file(scratch_.file("random.txt")), "");
}

TEST_F(MicromouseCommands, RunRenderAndGradeTakeAContestMaze) {
    write_file(scratch_.file("contest.txt"), CONTEST);
    // Up the left column and along the top: three moves, then done.
    const std::string controller = write_script(scratch_.file("up.sh"),
                                                "echo c; read reply\n"
                                                "echo t 0 1; read reply\n"
                                                "for i in 1 2 3; do echo m 0; read reply; done\n"
                                                "echo d 0; read reply\n");
    // All three passages above the start are open, so after the left turn the moves lead from (0,
    // 0) to (0, 3) without a crash.
    Ran run = scuttel("run --json --maze contest.txt ./up.sh");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\"moves_made\":3"), std::string::npos) << run.out;

    Ran picture = scuttel("render contest.txt -o contest.png");
    EXPECT_EQ(picture.status, 0) << picture.err;
    // A PNG signature begins with a non-text byte, so the letters start at index 1.
    EXPECT_EQ(read_file(scratch_.file("contest.png")).substr(1, 3), "PNG");

    write_file(scratch_.file("suite.toml"),
               "name = \"centre\"\n"
               "[[case]]\n"
               "name = \"contest\"\n"
               "maze = \"contest.txt\"\n"
               "goal_corn = 5\n");
    Ran graded = scuttel("grade --json graded.json suite.toml ./up.sh");
    const std::string json = read_file(scratch_.file("graded.json"));
    // The grade report has a space after the colon, unlike the output of run --json above.
    EXPECT_NE(json.find("\"moves_made\": 3"), std::string::npos) << json << graded.err;

    write_file(scratch_.file("bad.toml"),
               "[[case]]\n"
               "name = \"bad\"\n"
               "maze = \"bad.txt\"\n");
    // Columns count from 1, so the x in the second line is at column 3.
    write_file(scratch_.file("bad.txt"), "o---o\n| x |\no---o\n");
    Ran refused = scuttel("grade bad.toml ./up.sh");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("line 2, column 3: unknown mark 'x'"), std::string::npos) << refused.err;
}

}  // namespace
