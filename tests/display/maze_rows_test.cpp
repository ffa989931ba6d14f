#include "display/maze_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "display/draw.h"

namespace {

// Every colour draw_maze paints a maze with, in no particular order.
const std::vector<Pixel> PALETTE = {
    pixel_rgb(255, 165, 0), PIXEL_WHITE, pixel_rgb(192, 192, 192), PIXEL_BLACK, pixel_rgb(255, 255, 0),
};

// The rows of maze against draw_maze's picture of it, pixel for pixel.
void expect_rows_are_the_picture(const Maze& maze) {
    std::unique_ptr<Surface> picture = surface_create(16 * maze.xext + 1, 16 * maze.yext + 1);
    ASSERT_NE(picture, nullptr);
    draw_maze(*picture, maze);
    MazeRowsPtr rows = maze_rows_create(maze, PALETTE);
    ASSERT_NE(rows, nullptr);
    std::vector<uint8_t> row(static_cast<size_t>(picture->width));
    for (int32_t y = 0; y < picture->height; ++y) {
        maze_rows_get(*rows, y, row.data());
        for (int32_t x = 0; x < picture->width; ++x)
            ASSERT_EQ(PALETTE[row[static_cast<size_t>(x)]], surface_pixel(*picture, x, y)) << "at " << x << "," << y;
    }
}

}  // namespace

// Field words of every kind, set as they stand (walls that disagree with
// the neighbour's, corn beyond what a heap shows, the home mark on many
// fields, the spare bits), so that every line and corner is decided by the
// field that paints it last, as in the window.
TEST(MazeRows, AreThePixelsDrawMazePaints) {
    std::mt19937 random(7);
    struct Size {
        int32_t xext, yext;
    };
    for (const Size size : {Size{1, 1}, Size{1, 5}, Size{6, 1}, Size{2, 2}, Size{9, 7}, Size{23, 17}}) {
        SCOPED_TRACE(std::to_string(size.xext) + "x" + std::to_string(size.yext));
        std::unique_ptr<Maze> maze = maze_create(size.xext, size.yext);
        ASSERT_NE(maze, nullptr);
        for (int round = 0; round < 8; ++round) {
            for (Cell& cell : maze->cells)
                cell = static_cast<Cell>(random());
            expect_rows_are_the_picture(*maze);
        }
        // And a maze as the generator makes them, walls agreeing.
        std::srand(3);
        maze_generate(*maze, random_source, 0.75f, 20 * size.xext * size.yext, 20);
        expect_rows_are_the_picture(*maze);
    }
}

TEST(MazeRows, NeedEveryColourInThePalette) {
    std::unique_ptr<Maze> maze = maze_create(3, 3);
    ASSERT_NE(maze, nullptr);
    EXPECT_EQ(maze_rows_create(*maze, {PIXEL_WHITE, PIXEL_BLACK}), nullptr);  // no home gray, no corn
    EXPECT_EQ(maze_rows_create(*maze, std::vector<Pixel>(257, PIXEL_WHITE)), nullptr);
    EXPECT_NE(maze_rows_create(*maze, PALETTE), nullptr);
}
