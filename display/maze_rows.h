#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/surface.h"
#include "maze/maze.h"

// The picture of a maze that draw_maze paints, row by row, as palette
// indices, without painting it: a field shows one of a few looks (its
// interior with the home mark and the corn, each drawn once by draw_cell)
// between wall lines and corners, which are black or white, so a row of the
// picture is put together from a few prepared pieces of 16 pixels. A
// picture of any size costs one row of memory and about a copy of its
// bytes.
struct MazeRows;

struct MazeRowsFree {
    void operator()(MazeRows* rows) const;
};
using MazeRowsPtr = std::unique_ptr<MazeRows, MazeRowsFree>;

// Makes the rows of maze's picture (which the rows borrow) with each colour
// as its index in palette. Null when palette lacks a colour the picture
// shows or holds more than 256, or memory runs out.
MazeRowsPtr maze_rows_create(const Maze& maze, const std::vector<Pixel>& palette);

// Writes row y of the picture (0 is the top row, 16 yext the last) into
// row: 16 xext + 1 indices, the pixels draw_maze paints there.
void maze_rows_get(MazeRows& rows, int32_t y, uint8_t* row);
