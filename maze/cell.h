#pragma once

#include <array>
#include <cstdint>

// One field of the maze:
//
//   bits 0-7   corn count (0-255); during generation bits 0-1 are the heading
//              back to the field the carving came from and bit 2 "entered"
//   bits 8-10  no meaning; kept by edits and files, cleared by clearing
//   bit  11    home mark
//   bits 12-15 walls on the +x, +y, -x and -y sides
using Cell = uint16_t;

constexpr Cell CELL_CORN = 0x00FF;
constexpr Cell CELL_SPARE = 0x0700;
constexpr Cell CELL_HOME = 0x0800;
constexpr Cell CELL_WALLS = 0xF000;
constexpr Cell WALL_EAST = 0x1000;   // +x, heading 0
constexpr Cell WALL_NORTH = 0x2000;  // +y, heading 1
constexpr Cell WALL_WEST = 0x4000;   // -x, heading 2
constexpr Cell WALL_SOUTH = 0x8000;  // -y, heading 3

// Whether cell has any of bits.
constexpr bool cell_has(Cell cell, Cell bits) { return (cell & bits) != 0; }

// A direction 0..3: 0 +x (right), 1 +y (up), 2 -x (left), 3 -y (down).
// Adding 1 modulo 4 is a quarter turn counterclockwise on screen.
using Heading = int32_t;

struct Direction {
    int16_t dx;
    int16_t dy;
    uint16_t wall;
    int16_t opposite;
};

using DirectionTable = std::array<Direction, 4>;

// Step, wall bit and opposite heading of each heading.
inline constexpr DirectionTable DIRECTIONS = {{
    {+1, 0, WALL_EAST, 2},
    {0, +1, WALL_NORTH, 3},
    {-1, 0, WALL_WEST, 0},
    {0, -1, WALL_SOUTH, 1},
}};
