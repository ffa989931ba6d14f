#pragma once

#include <cstdio>
#include <memory>

#include "maze/maze.h"

// Reads a maze in the .maz text format from stream. Returns null when the
// header or a word cannot be read, a header number lies outside the range of
// a 32-bit int, the extents exceed MAZE_MAX_FIELDS, or memory runs out. The
// stream is read in blocks; where it can seek, it is left just after the last
// word. The caller closes the stream.
std::unique_ptr<Maze> maze_read(std::FILE* stream);

// Writes maze in the .maz text format. Returns 0, or -1 when the stream
// reports an error (the writing stops at the first). The caller closes the
// stream.
int maze_write(const Maze& maze, std::FILE* stream);
