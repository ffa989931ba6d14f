#pragma once

// The run of the recording benchmarks: a walk over a 64 x 64 maze with corn
// and walls, of moves, turns both ways, corn taken and put down.

#include <cstdint>
#include <memory>
#include <random>

#include "maze/maze.h"

namespace bench {

// The requests of the walk, drawn from random after the maze was.
inline const char* const WALK_REQUESTS[] = {"m 0", "m 0", "m 0", "t 0 1", "t 0 -1", "l 0 3", "l 0 -2", "m 0"};

// The maze, drawn from random: a heap on a quarter of the fields, a wall
// on the east side of an eighth.
inline std::unique_ptr<Maze> walk_maze(std::mt19937& random) {
    std::unique_ptr<Maze> maze = maze_create(64, 64);
    for (int32_t x = 0; x < 64; ++x)
        for (int32_t y = 0; y < 64; ++y) {
            if (random() % 4 == 0)
                maze_set_cell(*maze, x, y, CELL_CORN, static_cast<Cell>(random() % 30));
            if (random() % 8 == 0)
                maze_set_cell(*maze, x, y, WALL_EAST, WALL_EAST);
        }
    return maze;
}

}  // namespace bench
