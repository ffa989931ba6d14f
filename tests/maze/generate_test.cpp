#include "maze/maze.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "maze/maze_check.h"

namespace {

// A scripted source: hands out the values of g_script in order, then (when
// g_script_then_rand is set) continues with the program's source. Draws past
// the end of a pure script are counted as overruns and yield 0.
std::vector<double> g_script;
size_t g_drawn = 0;
bool g_script_then_rand = false;
int g_overruns = 0;

double scripted() {
    if (g_drawn < g_script.size())
        return g_script[g_drawn++];
    ++g_drawn;
    if (g_script_then_rand)
        return random_source();
    ++g_overruns;
    return 0.0;
}

void script(std::vector<double> values, bool then_rand = false) {
    g_script = std::move(values);
    g_drawn = 0;
    g_script_then_rand = then_rand;
    g_overruns = 0;
}

double always_zero() { return 0.0; }
// Out of contract ([0, 1) excludes 1), but generation must hold it in bounds.
double always_one() { return 1.0; }
double almost_one() { return 32767.0 / 32768.0; }

Cell word(const Maze& maze, int32_t x, int32_t y) { return maze_cell(maze, x, y); }

int64_t total_corn(const Maze& maze) {
    int64_t total = 0;
    for (Cell cell : maze.cells)
        total += cell & CELL_CORN;
    return total;
}

int32_t largest_heap(const Maze& maze) {
    int32_t largest = 0;
    for (Cell cell : maze.cells)
        largest = std::max<int32_t>(largest, cell & CELL_CORN);
    return largest;
}

// Neighbouring pairs of fields with no wall between them.
int64_t open_passages(const Maze& maze) {
    int64_t open = 0;
    for (int32_t x = 0; x < maze.xext; ++x) {
        for (int32_t y = 0; y < maze.yext; ++y) {
            if (x + 1 < maze.xext && !(word(maze, x, y) & WALL_EAST))
                ++open;
            if (y + 1 < maze.yext && !(word(maze, x, y) & WALL_NORTH))
                ++open;
        }
    }
    return open;
}

// Every broken rule of the maze, one line each; empty for a consistent maze.
std::string faults(const Maze& maze) {
    struct Context {
        const Maze* maze;
        std::string text;
    } context{&maze, {}};
    maze_check(
        maze,
        [](void* c, const MazeFault& fault) {
            auto* ctx = static_cast<Context*>(c);
            ctx->text += maze_fault_text(*ctx->maze, fault) + "\n";
        },
        &context);
    return context.text;
}

std::vector<Cell> words(const Maze& maze) {
    std::vector<Cell> all;
    for (int32_t x = 0; x < maze.xext; ++x)
        for (int32_t y = 0; y < maze.yext; ++y)
            all.push_back(word(maze, x, y));
    return all;
}

}  // namespace

TEST(MazeGenerate, WithoutSourceOrCornGivesClearedMaze) {
    struct Case {
        int32_t xext, yext;
        float p;
        int32_t heap;
    };
    const Case cases[] = {{20, 15, 0.75f, 8}, {1, 1, 1.0f, 255}, {3, 1, 0.0f, 0}, {1, 4, 0.5f, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        std::unique_ptr<Maze> cleared = maze_create(c.xext, c.yext);
        ASSERT_TRUE(maze && cleared);
        for (Cell& cell : maze->cells)
            cell = 0x07FF;  // spare bits, home mark and corn everywhere
        maze->home_x = maze->home_y = 5;
        maze_generate(*maze, nullptr, c.p, 0, c.heap);
        EXPECT_EQ(words(*maze), words(*cleared));
        EXPECT_EQ(maze->home_x, 0);
        EXPECT_EQ(maze->home_y, 0);
    }
}

TEST(MazeGenerate, WithoutSourceCornIsLaidInOrder) {
    std::unique_ptr<Maze> maze = maze_create(20, 15);
    ASSERT_TRUE(maze);
    maze_generate(*maze, nullptr, 0.75f, 500, 8);
    EXPECT_EQ(faults(*maze), "");
    EXPECT_EQ(maze->home_x, 0);
    EXPECT_EQ(maze->home_y, 0);
    EXPECT_EQ(total_corn(*maze), 500);
    for (int32_t k = 0; k < 300; ++k) {
        int32_t x = k / 15, y = k % 15;
        int32_t want = (k >= 1 && k <= 249) || k == 299 ? 2 : 0;
        ASSERT_EQ(word(*maze, x, y) & CELL_CORN, want) << "field " << k;
    }
    EXPECT_EQ(open_passages(*maze), 19 * 15 + 20 * 14);  // no inner walls
}

TEST(MazeGenerate, WithoutSourceRemainderAndCap) {
    struct Case {
        int32_t xext, yext, total, heap;
        int64_t laid;
        int32_t largest;
    };
    const Case cases[] = {
        {20, 15, 8 * 299, 8, 8 * 299, 8},
        {20, 15, 2147483647, 8, 8 * 299, 8},
        {20, 15, 300, 1, 299, 1},
        {4, 4, 17, 255, 17, 2},  // 17 over 15 fields: one more than one each
        {20, 15, 100000, 300, 255 * 299, 255},
        {20, 15, 500, 0, 0, 0},
        {20, 15, -5, 8, 0, 0},
        {20, 15, 500, -1, 0, 0},
        {1, 1, 500, 8, 0, 0},
        {4096, 4096, 2147483647, 255, 2147483647, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext) + " total " + std::to_string(c.total) +
                     " heap " + std::to_string(c.heap));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        ASSERT_TRUE(maze);
        maze_generate(*maze, nullptr, 1.0f, c.total, c.heap);
        EXPECT_EQ(total_corn(*maze), c.laid);
        EXPECT_EQ(largest_heap(*maze), c.largest);
        EXPECT_EQ(maze_cell(*maze, 0, 0) & 0x0FFF, CELL_HOME);
    }
}

TEST(MazeGenerate, ScriptedCarvingOfTwoByTwo) {
    // Start field (0, 0); the first draw 0.5 gives b0 = 2 (-x, off the grid).
    // The walk goes up (second draw 0.75 picks the second of two candidates),
    // right, down; at (1, 0) it tests the pair with (0, 0) with the fifth
    // draw. No corn, so the shuffle draws three and the home two.
    struct Case {
        float p;
        double wall_draw;
        Cell w00, w10;
        int64_t passages;
    };
    const Case cases[] = {
        {1.0f, 0.99, 0xD000, 0xD800, 3},
        {0.5f, 0.5, 0xD000, 0xD800, 3},  // a draw equal to p walls
        {0.5f, 0.51, 0xC000, 0x9800, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wall_draw);
        std::unique_ptr<Maze> maze = maze_create(2, 2);
        ASSERT_TRUE(maze);
        script({0.5, 0.75, 0.3, 0.3, c.wall_draw, 0.1, 0.2, 0.3, 0.5, 0.0});
        maze_generate(*maze, scripted, c.p, 0, 8);
        EXPECT_EQ(g_drawn, 10u);
        EXPECT_EQ(g_overruns, 0);
        EXPECT_EQ(maze->home_x, 1);
        EXPECT_EQ(maze->home_y, 0);
        EXPECT_EQ(word(*maze, 0, 0), c.w00);
        EXPECT_EQ(word(*maze, 1, 0), c.w10);
        EXPECT_EQ(word(*maze, 0, 1), 0x6000);
        EXPECT_EQ(word(*maze, 1, 1), 0x3000);
        EXPECT_EQ(open_passages(*maze), c.passages);
        EXPECT_EQ(faults(*maze), "");
    }
}

TEST(MazeGenerate, ScriptedCornShuffleAndHome) {
    // 3 by 1, total 5, heap 3, no carving (p = 0). The first field must take
    // at least 2 and draws its heap from 2..3; the second takes the rest; the
    // last field always gets 0. Then two shuffle draws and the home.
    struct Case {
        std::vector<double> draws;
        std::vector<Cell> want;  // x = 0, 1, 2
        int32_t home_x;
    };
    const Case cases[] = {
        // heap 2 then 3; swap fields 1 and 0; home at x = 1 sends its 2 to x = 2
        {{0.0, 0.1, 0.0, 0.4, 0.0}, {0xE003, 0xA800, 0xB002}, 1},
        // heap 3 then 2; no swaps; home at x = 0 sends its 3 to x = 2
        {{0.6, 0.9, 0.0, 0.0, 0.0}, {0xE800, 0xA002, 0xB003}, 0},
        // a heap draw at the top of the range stays within the heap limit
        {{32767.0 / 32768.0, 0.9, 0.0, 0.99, 0.0}, {0xE003, 0xA002, 0xB800}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draws[0]);
        std::unique_ptr<Maze> maze = maze_create(3, 1);
        ASSERT_TRUE(maze);
        script(c.draws);
        maze_generate(*maze, scripted, 0.0f, 5, 3);
        EXPECT_EQ(g_drawn, 5u);
        EXPECT_EQ(g_overruns, 0);
        EXPECT_EQ(words(*maze), c.want);
        EXPECT_EQ(maze->home_x, c.home_x);
        EXPECT_EQ(maze->home_y, 0);
    }
}

TEST(MazeGenerate, NoWallsNoCarvingDraws) {
    // With p = 0 the only draws are the shuffle's F - 1 and the home's two.
    std::unique_ptr<Maze> maze = maze_create(7, 5);
    ASSERT_TRUE(maze);
    script({}, true);
    maze_generate(*maze, scripted, 0.0f, 0, 8);
    EXPECT_EQ(g_drawn, 34u + 2u);
    EXPECT_EQ(open_passages(*maze), 6 * 5 + 7 * 4);
    EXPECT_EQ(faults(*maze), "");
}

TEST(MazeGenerate, FullWallsFormATree) {
    // With p = 1 the passages are a spanning tree plus the one pair that is
    // never tested: the start field and its neighbour in heading b0, when that
    // lies inside. The first draw picks b0.
    struct Case {
        int32_t xext, yext;
        double b0_draw;
        int64_t extra;
    };
    const Case cases[] = {
        {20, 15, 0.0, 1}, {20, 15, 0.3, 1}, {20, 15, 0.6, 1}, {20, 15, 0.9, 1}, {2, 2, 0.0, 1},
        {2, 2, 0.3, 1},   {2, 2, 0.6, 0},   {2, 2, 0.9, 0},   {64, 3, 0.9, 1},  {5, 64, 0.1, 1},
    };
    for (unsigned seed : {1u, 2u, 3u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext) + " b0 " + std::to_string(c.b0_draw) +
                         " seed " + std::to_string(seed));
            std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
            ASSERT_TRUE(maze);
            std::srand(seed);
            script({c.b0_draw}, true);
            maze_generate(*maze, scripted, 1.0f, 500, 8);
            int64_t fields = int64_t{c.xext} * c.yext;
            EXPECT_EQ(open_passages(*maze), fields - 1 + c.extra);
            EXPECT_EQ(faults(*maze), "");
        }
    }
}

TEST(MazeGenerate, OneFieldWideHasNoInnerWalls) {
    struct Case {
        int32_t xext, yext;
        double b0_draw;
    };
    const Case cases[] = {{1, 9, 0.0}, {1, 9, 0.3}, {1, 9, 0.9}, {9, 1, 0.0}, {9, 1, 0.6}, {9, 1, 0.3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext) + " b0 " + std::to_string(c.b0_draw));
        std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
        ASSERT_TRUE(maze);
        script({c.b0_draw}, true);
        maze_generate(*maze, scripted, 1.0f, 20, 3);
        EXPECT_EQ(open_passages(*maze), 8);
        EXPECT_EQ(faults(*maze), "");
        EXPECT_EQ(total_corn(*maze), 20);
    }
}

TEST(MazeGenerate, RandomMazesKeepTheRules) {
    struct Case {
        int32_t xext, yext;
        float p;
        int32_t total, heap;
        int64_t laid;
    };
    const Case cases[] = {
        {20, 15, 0.75f, 500, 8, 500},
        {20, 15, 0.75f, 8 * 299, 8, 8 * 299},
        {20, 15, 0.75f, 1000000, 8, 8 * 299},
        {20, 15, 0.5f, 100000, 300, 255 * 299},
        {20, 15, 0.5f, 0, 8, 0},
        {20, 15, 0.5f, 500, 0, 0},
        {20, 15, 0.5f, -500, 8, 0},
        {1, 1, 1.0f, 500, 8, 0},
        {2, 1, 1.0f, 500, 8, 8},
        {64, 64, 0.25f, 4000, 1, 4000},
        {8, 64, 1.0f, 3, 255, 3},
    };
    for (unsigned seed : {7u, 8u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.xext) + " by " + std::to_string(c.yext) + " total " +
                         std::to_string(c.total) + " heap " + std::to_string(c.heap) + " seed " + std::to_string(seed));
            std::unique_ptr<Maze> maze = maze_create(c.xext, c.yext);
            ASSERT_TRUE(maze);
            for (Cell& cell : maze->cells)
                cell |= CELL_SPARE;
            std::srand(seed);
            maze_generate(*maze, random_source, c.p, c.total, c.heap);
            EXPECT_EQ(faults(*maze), "");  // includes: no spare bits, one home without corn
            EXPECT_EQ(total_corn(*maze), c.laid);
            EXPECT_LE(largest_heap(*maze), std::min(std::max(c.heap, 0), 255));
        }
    }
}

TEST(MazeGenerate, SameSeedSameMaze) {
    std::unique_ptr<Maze> a = maze_create(20, 15);
    std::unique_ptr<Maze> b = maze_create(20, 15);
    ASSERT_TRUE(a && b);
    std::srand(99);
    maze_generate(*a, random_source, 0.75f, 500, 8);
    std::srand(99);
    maze_generate(*b, random_source, 0.75f, 500, 8);
    EXPECT_EQ(words(*a), words(*b));
    EXPECT_EQ(a->home_x, b->home_x);
    EXPECT_EQ(a->home_y, b->home_y);
}

TEST(MazeGenerate, SourcesAtTheEdgesStayInBounds) {
    struct Case {
        const char* name;
        RandomSource source;
        int32_t home_x, home_y;
    };
    const Case cases[] = {
        {"always 0", always_zero, 0, 0},
        {"almost 1", almost_one, 19, 14},
        {"always 1", always_one, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Maze> maze = maze_create(20, 15);
        ASSERT_TRUE(maze);
        maze_generate(*maze, c.source, 0.75f, 500, 8);
        EXPECT_EQ(faults(*maze), "");
        EXPECT_EQ(total_corn(*maze), 500);
        EXPECT_EQ(maze->home_x, c.home_x);
        EXPECT_EQ(maze->home_y, c.home_y);
    }
}

TEST(MazeGenerate, LastFieldTakesTheHomeFieldsCorn) {
    // Total 22 over the 11 fields that can hold corn, at most 2 each: every
    // field takes exactly 2, so no heap is drawn. The shuffle draws keep every
    // field in place, the home draws put it at (0, 0), whose 2 go to (3, 2).
    std::unique_ptr<Maze> maze = maze_create(4, 3);
    ASSERT_TRUE(maze);
    std::vector<double> draws(11 + 2, 0.999);  // shuffle: j = k
    draws[11] = 0.0;
    draws[12] = 0.0;
    script(draws);
    maze_generate(*maze, scripted, 0.0f, 22, 2);
    EXPECT_EQ(g_overruns, 0);
    EXPECT_EQ(word(*maze, 0, 0) & CELL_CORN, 0);
    EXPECT_EQ(word(*maze, 3, 2) & CELL_CORN, 2);
    EXPECT_EQ(total_corn(*maze), 22);
}

TEST(RandomStream, DrawsWhatRandDrawsAfterTheSameSeed) {
    // rand() seeded with 0 behaves as seeded with 1; seeds of 2^31 and more
    // go through the seeding as negative words.
    const uint32_t seeds[] = {0, 1, 2, 12345, 2147483647u, 2147483648u, 4294967295u};
    for (uint32_t seed : seeds) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        RandomStream stream;
        random_stream_seed(stream, seed);
        for (int i = 0; i < 100000; ++i) {
            double want = random_source();
            double got = random_stream_draw(stream);
            ASSERT_EQ(got, want) << "draw " << i;
        }
    }
}
