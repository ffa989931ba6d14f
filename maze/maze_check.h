#pragma once

#include <cstdint>
#include <string>

#include "maze/maze.h"

// The ways a maze can break the rules that clearing and generation keep.
enum class MazeFaultKind {
    HomeOutside,    // the home (home_x, home_y) is not a field of the grid
    HomeUnmarked,   // the home field lacks the home mark
    StrayHomeMark,  // a field other than the home field carries the mark
    CornAtHome,     // the home field holds corn (bits = the corn)
    SpareBits,      // bits 8-10 are set (bits = those bits)
    BorderOpen,     // a border side without its wall (heading = the side)
    WallDisagrees,  // (x, y) and its neighbour in heading differ on their wall
};

// One broken rule, at field (x, y) (the home for HomeOutside).
struct MazeFault {
    MazeFaultKind kind;
    int32_t x;
    int32_t y;
    Heading heading;  // BorderOpen and WallDisagrees: the side of (x, y)
    Cell bits;        // CornAtHome and SpareBits
};

// Receives each fault found; context is the pointer given to maze_check.
using MazeFaultSink = void (*)(void* context, const MazeFault& fault);

// Checks every rule of a consistent maze and hands each broken one to sink
// (which may be null), in file order: the home first, then the fields from
// the top row down, left to right. Returns the number of faults.
int64_t maze_check(const Maze& maze, MazeFaultSink sink, void* context);

// The name of the side of a field in heading: "+x", "+y", "-x" or "-y".
const char* maze_side_name(Heading heading);

// One line of text (without line end) saying where and how the maze breaks
// the rule; names fields as (x, y) with y = 0 the bottom row.
std::string maze_fault_text(const Maze& maze, const MazeFault& fault);
