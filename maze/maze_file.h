#pragma once

#include <cstdio>
#include <memory>

#include "maze/maze.h"

// Reads a maze in the .maz text format from stream. Returns null when the
// header or a word cannot be read, the header exceeds MAZE_MAX_FIELDS, or
// memory runs out. The caller closes the stream.
std::unique_ptr<Maze> maze_read(std::FILE* stream);

// Writes maze in the .maz text format. Returns 0, or -1 when the stream
// reports an error after everything was written. The caller closes the
// stream.
int maze_write(const Maze& maze, std::FILE* stream);
