/*
 * Checks the maze painter pixel by pixel against the layout rules of the picture. Most tests call
 * make() for a maze, its geometry and a surface filled with a marker colour, then paint with
 * draw_maze() or draw_cell() and read pixels back through at(). Neighbouring fields overlap on
 * their wall lines and corners, so several tests repaint single fields after or instead of the
 * whole maze and expect the same result. The last test does this for generated mazes in shuffled
 * orders, with one seeded random engine feeding both the generator and the shuffle.
 */
#include "display/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr Pixel UNTOUCHED = 0x00DEAD;  // no colour the drawing uses
constexpr Pixel GRAY = pixel_rgb(192, 192, 192);
constexpr Pixel YELLOW = pixel_rgb(255, 255, 0);
constexpr Pixel ORANGE = pixel_rgb(255, 165, 0);

// Holds one maze, its geometry and one surface, which belong together. A test calls make() before
// anything else and may call it again for a fresh set, which replaces the previous maze and
// surface.
class Draw : public ::testing::Test {
protected:
    // A cleared maze and a surface of its picture's size, not yet drawn.
    void make(int32_t xext, int32_t yext) {
        maze = maze_create(xext, yext);
        ASSERT_NE(maze, nullptr);
        geometry = field_geometry(yext);
        surface = surface_create(16 * xext + 1, 16 * yext + 1, UNTOUCHED);
        ASSERT_NE(surface, nullptr);
    }

    Pixel at(int32_t x, int32_t y) const { return surface_pixel(*surface, x, y); }

    // Left interior column and south wall line of field (x, y).
    int32_t left_of(int32_t x) const { return field_left(geometry, x); }
    int32_t bottom_of(int32_t y) const { return field_bottom(geometry, y); }

    FieldGeometry geometry{1, 16};

    std::unique_ptr<Maze> maze;
    std::unique_ptr<Surface> surface;
};

}  // namespace

TEST(DrawSetOrigin, FollowsTheYExtent) {
    // The origin is the south wall line of row 0, 16 pixels per field below the top line: 15
    // fields give 240.
    for (auto [yext, expected] : {std::pair{15, 240}, {1, 16}, {64, 1024}}) {
        const FieldGeometry geometry = field_geometry(yext);
        EXPECT_EQ(geometry.origin_x, 1);
        EXPECT_EQ(geometry.origin_y, expected);
    }
}

TEST_F(Draw, ClearedMazeIsABlackOutlineWithAGrayHome) {
    struct Extents {
        int32_t x, y;
    };
    for (Extents e : {Extents{1, 1}, {3, 2}, {20, 15}, {8, 64}}) {
        SCOPED_TRACE(std::to_string(e.x) + " x " + std::to_string(e.y));
        make(e.x, e.y);
        draw_maze(*surface, *maze);
        // Fields are 16 pixels apart and share their lines; the extra pixel is the closing line. A
        // 1 x 1 maze is 17 x 17.
        const int32_t w = 16 * e.x + 1, h = 16 * e.y + 1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
                // Maze rows count upwards while pixel rows count downwards, so field (0, 0) is at
                // the bottom left. Its 15 x 15 interior ends one row above the south line at h -
                // 1.
                const bool home = x >= 1 && x <= 15 && y >= h - 16 && y <= h - 2;
                const Pixel expected = border ? PIXEL_BLACK : home ? GRAY : PIXEL_WHITE;
                ASSERT_EQ(at(x, y), expected) << x << "," << y;
            }
        // The 8 x 64 maze's field (0, 0) has its south wall line at y = 1024.
        if (e.y == 64) {
            EXPECT_EQ(bottom_of(0), 1024);
        }
    }
}

TEST_F(Draw, CellPaintsExactlyItsBlock) {
    make(5, 4);
    // Corn, a wall and the home mark on one field exercise all its painting at once; the other
    // fields visited are corners of the maze, whose blocks touch the picture's edge.
    maze_set_cell(*maze, 2, 1, CELL_CORN | WALL_NORTH, 255 | WALL_NORTH);
    maze_set_home(*maze, 2, 1);
    for (auto [fx, fy] : {std::pair{2, 1}, {0, 0}, {4, 3}, {0, 3}}) {
        std::fill(surface->pixels.begin(), surface->pixels.end(), UNTOUCHED);
        draw_cell(*surface, geometry, *maze, fx, fy);
        const int32_t l = left_of(fx), b = bottom_of(fy);
        for (int32_t y = 0; y < surface->height; ++y)
            for (int32_t x = 0; x < surface->width; ++x) {
                // A block is 17 x 17, the interior plus the lines on all four sides. For field (2,
                // 1) here, l = 33 and b = 48, so it covers 32 to 48 both ways.
                const bool block = x >= l - 1 && x <= l + 15 && y >= b - 16 && y <= b;
                ASSERT_EQ(at(x, y) != UNTOUCHED, block) << fx << "," << fy << " at " << x << "," << y;
            }
    }
}

TEST_F(Draw, WallBetweenTwoFieldsWhicheverIsPaintedLast) {
    // The wall between (3, 4) and (4, 4): the line x = L - 1 of field 4 from
    // B - 15 to B - 1, and both its end pixels.
    const std::vector<std::pair<int32_t, int32_t>> orders[] = {
        {{3, 4}, {4, 4}},
        {{4, 4}, {3, 4}},
    };
    for (const auto& order : orders) {
        make(8, 8);
        // The wall is set through field 3 only, yet painting field 4 last must leave it black.
        maze_set_cell(*maze, 3, 4, WALL_EAST, WALL_EAST);
        draw_maze(*surface, *maze);
        for (auto [fx, fy] : order)
            draw_cell(*surface, geometry, *maze, fx, fy);
        const int32_t x = left_of(4) - 1;
        const int32_t b = bottom_of(4);
        ASSERT_EQ(x, 64);
        for (int32_t y = b - 16; y <= b; ++y) {
            EXPECT_EQ(at(x, y), PIXEL_BLACK) << y;
            // The two end rows are left out because their neighbours lie on horizontal wall lines,
            // which are checked separately below.
            if (y > b - 16 && y < b) {
                EXPECT_EQ(at(x - 1, y), PIXEL_WHITE) << y;
                EXPECT_EQ(at(x + 1, y), PIXEL_WHITE) << y;
            }
        }
        // One pixel past either end: the wall must not run on into the fields above and below.
        EXPECT_EQ(at(x, b - 17), PIXEL_WHITE);
        EXPECT_EQ(at(x, b + 1), PIXEL_WHITE);
        // The corners' horizontal neighbours stay white: no line runs there.
        EXPECT_EQ(at(x - 1, b), PIXEL_WHITE);
        EXPECT_EQ(at(x + 1, b - 16), PIXEL_WHITE);
    }
}

TEST_F(Draw, NorthWallBlackensOnlyTheTopCorners) {
    make(5, 5);
    maze_set_cell(*maze, 2, 2, WALL_NORTH, WALL_NORTH);
    draw_maze(*surface, *maze);
    const int32_t l = left_of(2), b = bottom_of(2);
    EXPECT_EQ(at(l - 1, b - 16), PIXEL_BLACK);   // top-left
    EXPECT_EQ(at(l + 15, b - 16), PIXEL_BLACK);  // top-right
    EXPECT_EQ(at(l - 1, b), PIXEL_WHITE);        // bottom-left
    EXPECT_EQ(at(l + 15, b), PIXEL_WHITE);       // bottom-right
    for (int32_t i = 0; i < 15; ++i) {
        EXPECT_EQ(at(l + i, b - 16), PIXEL_BLACK);  // north line
        EXPECT_EQ(at(l + i, b), PIXEL_WHITE);       // south line
        // Runs from b - 1 up to b - 15, which leaves out the corners, so the side lines stay white
        // even though their top ends are black.
        EXPECT_EQ(at(l - 1, b - 1 - i), PIXEL_WHITE);
        EXPECT_EQ(at(l + 15, b - 1 - i), PIXEL_WHITE);
    }
    // Drawn alone, the field itself sets the same corners.
    std::fill(surface->pixels.begin(), surface->pixels.end(), UNTOUCHED);
    draw_cell(*surface, geometry, *maze, 2, 2);
    EXPECT_EQ(at(l - 1, b - 16), PIXEL_BLACK);
    EXPECT_EQ(at(l + 15, b - 16), PIXEL_BLACK);
    EXPECT_EQ(at(l - 1, b), PIXEL_WHITE);
    EXPECT_EQ(at(l + 15, b), PIXEL_WHITE);
}

TEST_F(Draw, CornDiscFitsItsBox) {
    struct Case {
        int32_t corn;
        bool home;
        int32_t size;  // side of the box, 0 for no disc
    };
    const Case cases[] = {
        {0, false, 0},   {1, false, 2},    {2, false, 3}, {3, false, 4}, {12, false, 13},
        {13, false, 13}, {255, false, 13}, {5, true, 6},  {0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("corn " + std::to_string(c.corn) + (c.home ? " at home" : ""));
        make(3, 3);
        // Home moves onto the tested field or stays at (0, 0), so the gray floor appears under the
        // disc only in the cases that ask for it.
        maze_set_home(*maze, c.home ? 1 : 0, c.home ? 1 : 0);
        maze_set_cell(*maze, 1, 1, CELL_CORN, static_cast<Cell>(c.corn));
        draw_maze(*surface, *maze);
        const int32_t l = left_of(1), b = bottom_of(1);
        const Pixel floor = c.home ? GRAY : PIXEL_WHITE;
        // The box reaches o = k - k/2 left and up of the centre (L+7, B-8)
        // and h = k/2 right and down.
        const int32_t k = std::min(c.corn, 12);
        // The box is o + hh + 1 = k + 1 pixels wide. Corn 5 gives hh = 2 and o = 3, so it spans L
        // + 4 to L + 9, six pixels; corn 255 is capped to 12 and gives 13.
        const int32_t hh = k / 2, o = k - hh;
        // The extremes stay at these start values when no pixel differs from the floor, which is
        // how the cases without a disc are recognised.
        int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
        for (int32_t y = b - 15; y <= b - 1; ++y)
            for (int32_t x = l; x <= l + 14; ++x) {
                const Pixel p = at(x, y);
                if (p == floor)
                    continue;
                ASSERT_TRUE(p == YELLOW || p == ORANGE) << x << "," << y;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        if (c.size == 0) {
            EXPECT_EQ(left, INT32_MAX) << "no disc expected";
            continue;
        }
        EXPECT_EQ(right - left + 1, c.size);
        EXPECT_EQ(bottom - top + 1, c.size);
        EXPECT_EQ(left, l + 7 - o);
        EXPECT_EQ(top, b - 8 - o);
        EXPECT_EQ(right, l + 7 + hh);
        EXPECT_EQ(bottom, b - 8 + hh);
        EXPECT_EQ(at(left, (top + bottom) / 2), ORANGE);  // outlined
        // With corn 1 the box is 2 x 2 and (L + 7, B - 8) is its corner, so there is no inside to
        // test for the fill.
        if (c.size >= 3) {
            EXPECT_EQ(at(l + 7, b - 8), YELLOW);  // filled
        }
        // The lines of a home field without walls stay white.
        if (c.home) {
            EXPECT_EQ(at(l + 3, b), PIXEL_WHITE);
        }
    }
}

namespace {

std::mt19937 random_engine;
// A plain function over a global engine, because the generator is handed a function's address,
// which cannot carry an engine of its own.
double test_random() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_engine); }

}  // namespace

TEST_F(Draw, EveryPaintOrderGivesTheSamePicture) {
    // Fields share wall lines and corners; their rules must agree from
    // every side, so the order of painting cannot matter.
    for (uint32_t seed : {1u, 2u, 3u}) {
        make(9, 7);
        // Seeding in each pass makes the maze and the shuffles after it repeatable for that seed.
        random_engine.seed(seed);
        maze_generate(*maze, &test_random, 0.6f, 60, 14);
        draw_maze(*surface, *maze);
        const std::vector<Pixel> reference = surface->pixels;

        std::vector<std::pair<int32_t, int32_t>> fields;
        for (int32_t x = 0; x < maze->xext; ++x)
            for (int32_t y = 0; y < maze->yext; ++y)
                fields.emplace_back(x, y);
        for (int round = 0; round < 3; ++round) {
            std::shuffle(fields.begin(), fields.end(), random_engine);
            // Wiping the surface first means a pixel that no field paints keeps the marker colour
            // and breaks the comparison, instead of passing on leftovers.
            std::fill(surface->pixels.begin(), surface->pixels.end(), UNTOUCHED);
            for (auto [x, y] : fields)
                draw_cell(*surface, geometry, *maze, x, y);
            ASSERT_EQ(surface->pixels, reference) << "seed " << seed << " round " << round;
        }

        // And every wall line shows its wall.
        for (auto [x, y] : fields) {
            const Cell c = maze_cell(*maze, x, y);
            const int32_t l = left_of(x), b = bottom_of(y);
            // Each line is sampled at its middle, since corner pixels also turn black for walls of
            // adjoining fields. The surface still holds the last shuffled painting, which equals
            // the reference by now.
            EXPECT_EQ(at(l + 7, b) == PIXEL_BLACK, (c & WALL_SOUTH) != 0);
            EXPECT_EQ(at(l + 7, b - 16) == PIXEL_BLACK, (c & WALL_NORTH) != 0);
            EXPECT_EQ(at(l - 1, b - 8) == PIXEL_BLACK, (c & WALL_WEST) != 0);
            EXPECT_EQ(at(l + 15, b - 8) == PIXEL_BLACK, (c & WALL_EAST) != 0);
        }
    }
}
