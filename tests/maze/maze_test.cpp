/*
 * Checks the grid operations of a maze: creating it, reading and writing single fields, moving the
 * home and clearing. Expected values come from two sides: cleared_word works out a cleared field
 * from its position with the named constants, while the tables spell whole words in hex and so pin
 * the bit values too. The tests build a fresh maze, change it through maze_set_cell or
 * maze_set_home and read it back through maze_cell. Where a state is needed that those calls would
 * correct, such as a wall seen from one side, the test writes to the maze's members directly.
 */
#include "maze/maze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The word a field of a cleared maze of the given extents must hold.
Cell cleared_word(int32_t xext, int32_t yext, int32_t x, int32_t y) {
    // The checks below are separate ifs, not a chain, because a field of a narrow maze lies on
    // opposite borders at once: in a 1 by 3 maze field (0, 1) gets east and west, 0x1000 + 0x4000
    // = 0x5000.
    Cell word = 0;
    if (x == xext - 1)
        word |= WALL_EAST;
    if (y == yext - 1)
        word |= WALL_NORTH;
    if (x == 0)
        word |= WALL_WEST;
    if (y == 0)
        word |= WALL_SOUTH;
    // The home of a cleared maze is the bottom left field, so this corner carries the mark besides
    // its two walls: 0x4000 + 0x8000 + 0x0800 = 0xC800.
    if (x == 0 && y == 0)
        word |= CELL_HOME;
    return word;
}

// ASSERT_EQ returns from the function it stands in, so the first wrong field ends this helper but
// not the calling test. It also requires the return type to stay void.
void expect_cleared(const Maze& maze) {
    EXPECT_EQ(maze.home_x, 0);
    EXPECT_EQ(maze.home_y, 0);
    for (int32_t x = 0; x < maze.xext; ++x)
        for (int32_t y = 0; y < maze.yext; ++y)
            ASSERT_EQ(maze_cell(maze, x, y), cleared_word(maze.xext, maze.yext, x, y))
                << "field (" << x << ", " << y << ")";
}

// Every word of the maze, column by column, to compare whole mazes.
std::vector<Cell> all_words(const Maze& maze) {
    // Reading through maze_cell keeps the result independent of how cells is laid out. The inner
    // loop runs over y, which gives the bottom to top order the tables use.
    std::vector<Cell> all;
    for (int32_t x = 0; x < maze.xext; ++x)
        for (int32_t y = 0; y < maze.yext; ++y)
            all.push_back(maze_cell(maze, x, y));
    return all;
}

}  // namespace

TEST(MazeCreate, SmallExtents) {
    struct Case {
        int32_t xext, yext;
        int32_t want_x, want_y;
        std::vector<Cell> want;  // column by column, bottom to top
    };
    // An extent of zero or less becomes 1, each on its own: 0 by -5 gives a single field with four
    // walls and the home mark, 0xF800. In the 3 by 1 row every field has north and south walls,
    // 0xA000; the left one adds west and home, 0xE800, the right one east, 0xB000.
    const Case cases[] = {
        {0, -5, 1, 1, {0xF800}},
        {1, 1, 1, 1, {0xF800}},
        {1, 3, 1, 3, {0xD800, 0x5000, 0x7000}},
        {3, 1, 3, 1, {0xE800, 0xA000, 0xB000}},
        {-2147483647 - 1, 2, 1, 2, {0xD800, 0x7000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        ASSERT_TRUE(maze);
        EXPECT_EQ(maze->xext, c.want_x);
        EXPECT_EQ(maze->yext, c.want_y);
        EXPECT_EQ(maze->home_x, 0);
        EXPECT_EQ(maze->home_y, 0);
        EXPECT_EQ(all_words(*maze), c.want);
    }
}

TEST(MazeCreate, ClearedTwentyByFifteen) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ASSERT_TRUE(maze);
    expect_cleared(*maze);
    // These literals catch a changed bit value, which expect_cleared would miss because
    // cleared_word uses the same constants.
    EXPECT_EQ(maze_cell(*maze, 0, 0), 0xC800);
    EXPECT_EQ(maze_cell(*maze, 19, 0), 0x9000);
    EXPECT_EQ(maze_cell(*maze, 0, 14), 0x6000);
    EXPECT_EQ(maze_cell(*maze, 19, 14), 0x3000);
    EXPECT_EQ(maze_cell(*maze, 7, 7), 0);
}

TEST(MazeCreate, FieldBound) {
    struct Case {
        int32_t xext, yext;
        bool made;
    };
    // The bound is on the product, not on either extent: 4096 * 4096 = 16777216 fields are allowed
    // in any shape, and 16777217 by 1 is one too many. The last product is just under 2^62, so it
    // needs 64 bits.
    const Case cases[] = {
        {4096, 4096, true},
        {1, 16777216, true},
        {4097, 4096, false},
        {16777217, 1, false},
        {65536, 65536, false},  // 2^32 fields: wraps to 0 in 32 bits
        {2147483647, 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        EXPECT_EQ(maze != nullptr, c.made);
        // A refused maze is a null pointer. For the others the far corner is read, the field with
        // the highest coordinates on both axes.
        if (maze) {
            EXPECT_EQ(maze_cell(*maze, c.xext - 1, c.yext - 1), cleared_word(c.xext, c.yext, c.xext - 1, c.yext - 1));
        }
    }
}

TEST(MazeCell, OutsideReadsZero) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ASSERT_TRUE(maze);
    // An index worked out without a range check could land on a real field: (20, 0) would hit (0,
    // 1) in a grid stored by rows, and (0, 15) would hit (1, 0) in one stored by columns. Both
    // carry a border wall, so the result would not be 0.
    const int32_t positions[][2] = {
        {-1, 0}, {20, 0}, {0, -1}, {0, 15}, {-2147483647 - 1, 0}, {2147483647, 2147483647},
    };
    for (const auto& p : positions)
        EXPECT_EQ(maze_cell(*maze, p[0], p[1]), 0) << p[0] << ", " << p[1];
}

TEST(MazeSetCell, WallsFollowNeighbourAndBorder) {
    // Each case writes one word into a cleared 20 by 15 maze (after an
    // optional first write) and lists the fields that must differ from the
    // cleared state afterwards.
    struct Write {
        int32_t x, y;
        Cell mask, value;
    };
    struct Field {
        int32_t x, y;
        Cell word;
    };
    struct Case {
        const char* name;
        std::vector<Write> before;
        Write write;
        Cell result;
        std::vector<Field> changed;
    };
    // A wall write changes two words, the field's own bit and the opposite bit of the neighbour:
    // east 0x1000 pairs with west 0x4000, north 0x2000 with south 0x8000. Border walls cannot be
    // removed, so clearing all four at (0, 3) still leaves west, 0x4000. Bits outside the mask
    // drop out: 0xF0AB under 0x00FF stores 0x00AB.
    const Case cases[] = {
        {"wall east sets the neighbour's west", {}, {5, 5, 0x1000, 0x1000}, 0x1000, {{5, 5, 0x1000}, {6, 5, 0x4000}}},
        {"wall east removed again", {{5, 5, 0x1000, 0x1000}}, {5, 5, 0x1000, 0}, 0, {}},
        {"wall north sets the neighbour's south", {}, {5, 5, 0x2000, 0x2000}, 0x2000, {{5, 5, 0x2000}, {5, 6, 0x8000}}},
        {"wall west", {}, {5, 5, 0x4000, 0x4000}, 0x4000, {{5, 5, 0x4000}, {4, 5, 0x1000}}},
        {"wall south", {}, {5, 5, 0x8000, 0x8000}, 0x8000, {{5, 5, 0x8000}, {5, 4, 0x2000}}},
        {"all four walls",
         {},
         {5, 5, 0xF000, 0xF000},
         0xF000,
         {{5, 5, 0xF000}, {6, 5, 0x4000}, {4, 5, 0x1000}, {5, 6, 0x8000}, {5, 4, 0x2000}}},
        {"border wall comes back", {}, {0, 3, 0xF000, 0}, 0x4000, {}},
        {"corner keeps both border walls", {}, {19, 14, 0xF000, 0}, 0x3000, {}},
        {"home corner keeps its mark", {}, {0, 0, 0xF000, 0}, 0xC800, {}},
        {"wall already set touches no neighbour",
         {{5, 5, 0x1000, 0x1000}},
         {5, 5, 0x1000, 0x1000},
         0x1000,
         {{5, 5, 0x1000}, {6, 5, 0x4000}}},
        {"corn only", {}, {5, 5, 0x00FF, 0x0007}, 0x0007, {{5, 5, 0x0007}}},
        {"bits outside the mask are ignored", {}, {5, 5, 0x00FF, 0xF0AB}, 0x00AB, {{5, 5, 0x00AB}}},
        {"spare bits are kept as written", {}, {5, 5, 0x0700, 0x0500}, 0x0500, {{5, 5, 0x0500}}},
        {"outside the grid", {}, {20, 5, 0xFFFF, 0xFFFF}, 0, {}},
        {"below the grid", {}, {5, -1, 0xFFFF, 0xFFFF}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Maze> maze = maze_create(20, 15);
        ASSERT_TRUE(maze);
        for (const Write& w : c.before)
            maze_set_cell(*maze, w.x, w.y, w.mask, w.value);
        // The return value is the field's word after the write, border walls included, or 0 for a
        // position outside the grid.
        EXPECT_EQ(maze_set_cell(*maze, c.write.x, c.write.y, c.write.mask, c.write.value), c.result);
        for (int32_t x = 0; x < 20; ++x) {
            for (int32_t y = 0; y < 15; ++y) {
                // The whole grid is compared, not just the listed fields, so a stray write
                // elsewhere fails too. Listed bits are added to the cleared word; a table row can
                // therefore state gained bits, not lost ones.
                Cell want = cleared_word(20, 15, x, y);
                for (const Field& f : c.changed)
                    if (f.x == x && f.y == y)
                        want = want | f.word;
                EXPECT_EQ(maze_cell(*maze, x, y), want) << "field (" << x << ", " << y << ")";
            }
        }
    }
}

TEST(MazeSetCell, DisagreementIsKept) {
    // A maze from a file may have a wall on one side only; a later edit flips
    // the neighbour rather than forcing it.
    std::unique_ptr<Maze> maze = maze_create(4, 4);
    ASSERT_TRUE(maze);
    // Written straight into cells, since maze_set_cell would have set the matching wall on (2, 1)
    // as well.
    maze->cells[maze_index(*maze, 1, 1)] = 0x1000;  // wall on (1, 1) +x, none on (2, 1) -x
    // Removing the wall here toggles the other side, so (2, 1) goes from no wall to 0x4000 and the
    // two fields still disagree.
    EXPECT_EQ(maze_set_cell(*maze, 1, 1, 0x1000, 0), 0);
    EXPECT_EQ(maze_cell(*maze, 2, 1), 0x4000);
}

TEST(MazeSetCell, CornWriteLeavesBrokenBorder) {
    std::unique_ptr<Maze> maze = maze_create(4, 4);
    ASSERT_TRUE(maze);
    maze->cells[maze_index(*maze, 0, 2)] = 0;  // border field without its -x wall
    // The mask holds no wall bits, so the border rule is not applied and the missing 0x4000 stays
    // missing. A wall write on a border field would bring it back.
    EXPECT_EQ(maze_set_cell(*maze, 0, 2, 0x00FF, 9), 9);
    EXPECT_EQ(maze_cell(*maze, 0, 2), 9);
}

TEST(MazeSetHome, MovesMarkAndCorn) {
    struct Case {
        const char* name;
        int32_t old_x, old_y;  // set first; corn goes on the fields below
        int32_t corn_x, corn_y, corn;
        int32_t x, y;
        int32_t home_x, home_y;
        std::vector<std::vector<int32_t>> fields;  // x, y, word afterwards
    };
    // Corn on the new home changes places with the home: 7 at (5, 5) ends up on (0, 0) as 0xC007.
    // Any position outside the grid means no home and is stored as (-1, -1), whatever was passed,
    // and the corn then stays where it was.
    const Case cases[] = {
        {"corn moves to the old home", 0, 0, 5, 5, 7, 5, 5, 5, 5, {{5, 5, 0x0800}, {0, 0, 0xC007}}},
        {"same field keeps corn and mark", 3, 3, 3, 3, 4, 3, 3, 3, 3, {{3, 3, 0x0804}, {0, 0, 0xC000}}},
        {"outside removes the home", 0, 0, 5, 5, 7, -1, 0, -1, -1, {{0, 0, 0xC000}, {5, 5, 0x0007}}},
        {"past the right edge", 0, 0, 5, 5, 7, 20, 3, -1, -1, {{0, 0, 0xC000}, {5, 5, 0x0007}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Maze> maze = maze_create(20, 15);
        ASSERT_TRUE(maze);
        // The first home must be set before the corn is laid. In the second case the other order
        // would carry the 4 from (3, 3) off to (0, 0).
        maze_set_home(*maze, c.old_x, c.old_y);
        maze_set_cell(*maze, c.corn_x, c.corn_y, CELL_CORN, static_cast<Cell>(c.corn));
        maze_set_home(*maze, c.x, c.y);
        EXPECT_EQ(maze->home_x, c.home_x);
        EXPECT_EQ(maze->home_y, c.home_y);
        for (const auto& f : c.fields)
            EXPECT_EQ(maze_cell(*maze, f[0], f[1]), f[2]) << "field (" << f[0] << ", " << f[1] << ")";
    }
}

TEST(MazeSetHome, WithoutOldHomeTheCornIsGone) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ASSERT_TRUE(maze);
    maze_set_home(*maze, -1, -1);
    EXPECT_EQ(maze_cell(*maze, 0, 0), 0xC000);
    maze_set_cell(*maze, 4, 4, CELL_CORN, 9);
    // There is no old home to take the 9, so it is dropped; the loop below makes sure it did not
    // turn up on some other field.
    maze_set_home(*maze, 4, 4);
    EXPECT_EQ(maze->home_x, 4);
    EXPECT_EQ(maze->home_y, 4);
    EXPECT_EQ(maze_cell(*maze, 4, 4), 0x0800);
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 15; ++y)
            EXPECT_EQ(maze_cell(*maze, x, y) & CELL_CORN, 0);
}

TEST(MazeSetHome, OldHomeOutsideGridIsLeftAlone) {
    // A file may name a home beyond the extents; moving it must not write there.
    std::unique_ptr<Maze> maze = maze_create(3, 3);
    ASSERT_TRUE(maze);
    // The members are set directly because maze_set_home would turn an outside position into (-1,
    // -1).
    maze->home_x = 7;
    maze->home_y = -4;
    maze_set_cell(*maze, 1, 1, CELL_CORN, 3);
    maze_set_home(*maze, 1, 1);
    EXPECT_EQ(maze_cell(*maze, 1, 1), 0x0800);
    EXPECT_EQ(maze->home_x, 1);
    EXPECT_EQ(maze->home_y, 1);
    EXPECT_EQ(maze_cell(*maze, 0, 0), 0xC800);  // the old mark of creation stays
}

TEST(MazeClear, RestoresClearedState) {
    std::unique_ptr<Maze> maze = maze_create(6, 4);
    ASSERT_TRUE(maze);
    // 0x07FF fills the corn and spare bits but leaves out all walls and the home mark, so clearing
    // has to remove bits and put others back.
    for (int32_t x = 0; x < 6; ++x)
        for (int32_t y = 0; y < 4; ++y)
            maze->cells[maze_index(*maze, x, y)] = 0x07FF;
    maze->home_x = -1;
    maze->home_y = -1;
    maze_clear(*maze);
    EXPECT_EQ(maze->xext, 6);
    EXPECT_EQ(maze->yext, 4);
    expect_cleared(*maze);
}
