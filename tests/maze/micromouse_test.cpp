/*
 * Checks reading and writing of mazes drawn as text, with posts, walls, a start S and goals G. The
 * helper load runs a text through maze_load by way of a memory stream, and contest_text captures
 * what micromouse_write produces, so tests can compare texts in both directions. Whole mazes are
 * compared through maze_to_text, and fault_count asks maze_check whether the result is consistent.
 * The refusals are checked by their exact messages, for reading in the load report and for writing
 * in the reason micromouse_fits returns.
 */
#include "maze/micromouse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "maze/maze.h"
#include "maze/maze_check.h"
#include "maze/maze_load.h"
#include "tests/support/maze_text.h"

namespace {

// On a refused text maze is null and report still says which format was recognised and what was
// wrong.
struct Loaded {
    std::unique_ptr<Maze> maze;
    MazeLoadReport report;
};

// goal_corn is the corn laid on each G field, since the text itself has no place for a number. An
// empty text goes through /dev/null because fmemopen may refuse a size of zero. The stream is
// opened for reading only, which makes the const_cast harmless, and it is closed before text can
// go away. ADD_FAILURE is used because ASSERT macros cannot return from a function with a result.
Loaded load(const std::string& text, int32_t goal_corn = 1) {
    Loaded loaded;
    std::FILE* stream =
        text.empty() ? std::fopen("/dev/null", "r") : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!stream) {
        ADD_FAILURE() << "cannot open a stream on the text";
        return loaded;
    }
    loaded.maze = maze_load(stream, MazeLoadOptions{goal_corn}, loaded.report);
    std::fclose(stream);
    return loaded;
}

// The buffer and size of open_memstream are settled only by a flush or close, so the stream is
// closed before the text is copied. The buffer then belongs to the caller and must be freed.
std::string contest_text(const Maze& maze) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* stream = open_memstream(&buffer, &size);
    EXPECT_EQ(micromouse_write(maze, stream), 0);
    std::fclose(stream);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// Just the number maze_check returns is used here; 0 means a maze in order.
int64_t fault_count(const Maze& maze) { return maze_check(maze, nullptr, nullptr); }

// Every kind of wall: the border, a vertical wall between two fields, a
// horizontal one, a field walled in on three sides; a start and two goals.
const char* const FOUR_BY_FOUR =
    "o---o---o---o---o\n"
    "|       |     G |\n"
    "o   o---o   o   o\n"
    "|   |     G |   |\n"
    "o   o   o---o   o\n"
    "|           |   |\n"
    "o---o   o   o   o\n"
    "| S     |       |\n"
    "o---o---o---o---o\n";

TEST(MicromouseRead, TheWallsStartAndGoalsOfTheTextBecomeTheMaze) {
    Loaded loaded = load(FOUR_BY_FOUR, 3);
    ASSERT_TRUE(loaded.maze) << loaded.report.error;
    const Maze& maze = *loaded.maze;
    EXPECT_EQ(loaded.report.format, MazeFormat::Micromouse);
    EXPECT_TRUE(loaded.report.mended.empty());
    EXPECT_EQ(maze.xext, 4);
    EXPECT_EQ(maze.yext, 4);
    EXPECT_EQ(maze.home_x, 0);
    EXPECT_EQ(maze.home_y, 0);
    EXPECT_EQ(fault_count(maze), 0) << "walls agree on both sides, the border is closed, the home is marked";

    struct Case {
        int32_t x, y;
        Cell walls;
        int corn;
    };
    const Case fields[] = {
        {0, 3, WALL_NORTH | WALL_WEST, 0},
        {1, 3, WALL_NORTH | WALL_EAST | WALL_SOUTH, 0},
        {3, 3, WALL_NORTH | WALL_EAST, 3},
        {2, 2, WALL_EAST | WALL_SOUTH, 3},
        {0, 1, WALL_WEST | WALL_SOUTH, 0},
        {2, 1, WALL_NORTH | WALL_EAST, 0},
        {0, 0, WALL_NORTH | WALL_WEST | WALL_SOUTH, 0},
        {1, 0, WALL_EAST | WALL_SOUTH, 0},
        {3, 0, WALL_EAST | WALL_SOUTH, 0},
    };
    for (const Case& c : fields) {
        Cell cell = maze_cell(maze, c.x, c.y);
        EXPECT_EQ(cell & CELL_WALLS, c.walls) << "field (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(cell & CELL_CORN, c.corn) << "field (" << c.x << ", " << c.y << ")";
    }
    EXPECT_TRUE(maze_cell(maze, 0, 0) & CELL_HOME);
}

TEST(MicromouseRead, LineEndsTrailingBlanksAndOddSizesReadAlike) {
    // Each \n becomes \r\n; the reader must not take the \r for a mark or for an overlong line.
    std::string crlf;
    for (const char* p = FOUR_BY_FOUR; *p; ++p)
        crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    Loaded lf = load(FOUR_BY_FOUR);
    Loaded cr = load(crlf);
    Loaded blank_lines = load("\n\n" + std::string(FOUR_BY_FOUR) + "\n\n");
    ASSERT_TRUE(lf.maze && cr.maze && blank_lines.maze);
    EXPECT_EQ(maze_to_text(*lf.maze), maze_to_text(*cr.maze));
    EXPECT_EQ(maze_to_text(*lf.maze), maze_to_text(*blank_lines.maze));

    // 21 x 21, as some contests run: the text of a maze written, read back.
    std::unique_ptr<Maze> odd = maze_create(21, 21);
    ASSERT_TRUE(odd);
    // The fixed seed makes std::rand repeat its sequence from run to run.
    std::srand(7);
    maze_generate(*odd, random_source, 0.75f, 0, 1);
    maze_set_home(*odd, 10, 3);
    maze_set_cell(*odd, 10, 10, CELL_CORN, 1);
    // The round trip below can hold only for a maze the text can express, so that is asserted
    // first.
    ASSERT_EQ(micromouse_fits(*odd), "");
    // The corn put on (10, 10) is 1 to match the default goal_corn of load; any other amount would
    // come back changed.
    Loaded back = load(contest_text(*odd));
    ASSERT_TRUE(back.maze) << back.report.error;
    EXPECT_EQ(maze_to_text(*back.maze), maze_to_text(*odd));
}

TEST(MicromouseRead, WithoutStartOrGoalsTheHomeIsBottomLeftAndThereIsNoCorn) {
    Loaded loaded = load(
        "o---o---o\n"
        "|       |\n"
        "o   o   o\n"
        "|       |\n"
        "o---o---o\n");
    ASSERT_TRUE(loaded.maze) << loaded.report.error;
    EXPECT_EQ(loaded.maze->home_x, 0);
    EXPECT_EQ(loaded.maze->home_y, 0);
    EXPECT_EQ(fault_count(*loaded.maze), 0);
    // The home falls back to (0, 0) without an S, but no goal is made up: every field must stay
    // free of corn.
    for (Cell cell : loaded.maze->cells)
        EXPECT_EQ(cell & CELL_CORN, 0);
}

TEST(MicromouseRead, AGapInTheBorderIsClosedAndSaid) {
    // The right border lost its wall in the top row (an editor took the
    // trailing blank too), the bottom one under the middle field.
    Loaded loaded = load(
        "o---o---o---o\n"
        "|     S\n"
        "o   o   o   o\n"
        "|           |\n"
        "o---o   o---o\n");
    ASSERT_TRUE(loaded.maze) << loaded.report.error;
    EXPECT_EQ(fault_count(*loaded.maze), 0);
    // The size is asserted before the entries are used. A field line that stops early counts as
    // blank to its end, which opens the border at (2, 1); a row of posts cut short is refused
    // instead, as the next test shows.
    ASSERT_EQ(loaded.report.mended.size(), 2u);
    EXPECT_EQ(loaded.report.mended[0], "field (2, 1) had no border wall on its +x side: closed");
    EXPECT_EQ(loaded.report.mended[1], "field (1, 0) had no border wall on its -y side: closed");
    EXPECT_EQ(loaded.maze->home_x, 1);
    EXPECT_EQ(loaded.maze->home_y, 1);
}

TEST(MicromouseRead, BrokenTextsAreRefusedWithTheirLineAndColumn) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    const std::string top = "o---o---o\n";
    const std::string bottom = "o---o---o\n";
    const Case cases[] = {
        {"a missing post", top + "|       |\n" + "o---    o\n" + "|       |\n" + bottom,
         "line 3, column 5: a post (o) is missing"},
        {"a row of posts cut short", top + "|       |\n" + "o---o\n" + "|       |\n" + bottom,
         "line 3, column 9: a post (o) is missing"},
        {"a ragged line", top + "|       |   |\n" + bottom,
         "line 2, column 13: the line is longer than the first row of posts"},
        {"a vertical wall between posts", top + "|       |\n" + "o-|-o---o\n" + "|       |\n" + bottom,
         "line 3, column 3: '|' cannot stand between two posts"},
        {"a horizontal wall beside a field", top + "-       |\n" + bottom,
         "line 2, column 1: '-' cannot stand beside a field"},
        {"a wall inside a field", top + "| - |   |\n" + bottom, "line 2, column 3: '-' cannot stand inside a field"},
        {"a broken wall", top + "|       |\n" + "o-- o---o\n" + "|       |\n" + bottom,
         "line 3, column 2: a wall between two posts is --- or three blanks"},
        {"two starts", top + "| S     |\n" + "o   o   o\n" + "|     S |\n" + bottom,
         "line 4, column 7: a second start (the first is at line 2, column 3)"},
        {"two marks in a field", top + "|SG     |\n" + bottom, "line 2, column 3: a field holds one mark, S or G"},
        {"an unknown mark", top + "| x     |\n" + bottom, "line 2, column 3: unknown mark 'x'"},
        {"a tab", top + "|\t      |\n" + bottom, "line 2, column 2: unknown mark byte 0x09"},
        {"no bottom border", top + "|       |\n",
         "line 3, column 1: a row of posts (o---o...) is missing below the last row of fields"},
        {"only a row of posts", top, "line 2, column 1: a row of fields is missing below the first row of posts"},
        {"a blank line inside", top + "|       |\n\n" + "o   o   o\n" + "|       |\n" + bottom,
         "line 3, column 1: a blank line inside the maze"},
        {"a first row that is not whole", "o---o--\n",
         "line 1, column 7: the row does not end with a post (o) after whole fields"},
        {"an indented first row", "  o---o\n",
         "line 1, column 3: the first row of posts must start at the beginning of its line"},
    };
    for (const Case& c : cases) {
        Loaded loaded = load(c.text);
        EXPECT_FALSE(loaded.maze) << c.what;
        // The format must be recognised even when the text is broken; otherwise the user would get
        // an error about the wrong kind of file.
        EXPECT_EQ(loaded.report.format, MazeFormat::Micromouse) << c.what;
        EXPECT_EQ(loaded.report.error, c.error) << c.what;
    }
}

TEST(MicromouseRead, AMazFileIsReadAsBefore) {
    std::unique_ptr<Maze> maze = maze_create(5, 3);
    ASSERT_TRUE(maze);
    maze_set_cell(*maze, 2, 1, CELL_CORN, 4);
    // White space ahead of the first number does not stop a .maz text from being recognised,
    // unlike the indented row of posts refused above.
    Loaded loaded = load("\n  " + maze_to_text(*maze));
    ASSERT_TRUE(loaded.maze);
    EXPECT_EQ(loaded.report.format, MazeFormat::Maz);
    EXPECT_EQ(maze_to_text(*loaded.maze), maze_to_text(*maze));
    // The fourth header number is unreadable, so no maze results, yet the text still counts as
    // .maz.
    Loaded broken = load("5 3 0 x");
    EXPECT_FALSE(broken.maze);
    EXPECT_EQ(broken.report.format, MazeFormat::Maz);
}

TEST(MicromouseWrite, AMazeThatFitsIsWrittenAsTheTextThatReadsBackToIt) {
    Loaded loaded = load(FOUR_BY_FOUR, 2);
    ASSERT_TRUE(loaded.maze);
    EXPECT_EQ(micromouse_fits(*loaded.maze), "");
    // The comparison is byte for byte, so the writer must put each mark in the middle of its field
    // and use plain \n line ends.
    EXPECT_EQ(contest_text(*loaded.maze), FOUR_BY_FOUR);

    struct Case {
        const char* what;
        void (*change)(Maze&);
        std::string why;
    };
    // The heap message sets (1, 1) against (3, 3), not against the other goal at (2, 2), so the
    // choice of field is part of the expected text. The corn at home is 2 like the goals, which
    // leaves its place as the only fault. The one-sided wall is written into cells directly, as
    // maze_set_cell would also give (2, 1) its side.
    const Case cases[] = {
        {"heaps of two sizes", [](Maze& m) { maze_set_cell(m, 1, 1, CELL_CORN, 5); },
         "field (1, 1) holds 5 corn and field (3, 3) 2: a maze text has goals, all with the same corn"},
        {"no home", [](Maze& m) { maze_set_home(m, -1, -1); },
         "the maze has no home field, and a maze text always has a start"},
        {"corn at home", [](Maze& m) { m.cells[maze_index(m, 0, 0)] |= 2; },
         "the home field (0, 0) holds corn, and the start cannot be a goal"},
        {"a wall one side sees", [](Maze& m) { m.cells[maze_index(m, 1, 1)] |= WALL_EAST; },
         "fields (1, 1) and (2, 1) disagree on the wall between them"},
    };
    for (const Case& c : cases) {
        // Each case spoils its own copy; on a shared maze the 5 corn of the first case would still
        // be there in the later ones.
        Maze maze = *loaded.maze;
        c.change(maze);
        EXPECT_EQ(micromouse_fits(maze), c.why) << c.what;
    }
}

}  // namespace
