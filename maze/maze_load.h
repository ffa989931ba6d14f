#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "maze/maze.h"

// The texts a maze is read from.
enum class MazeFormat {
    Maz,         // the .maz file of extents, home and field words
    Micromouse,  // the contest text of posts and walls (maze/micromouse.h)
};

// What reading a contest text makes of its goal fields.
struct MazeLoadOptions {
    int32_t goal_corn = 1;  // the corn of each goal field, 1..255
};

// What maze_load tells besides the maze: the text it found, why it refused
// it (a contest text names the line and column; a .maz file's reader tells
// no more than that it failed, so error stays empty), and what it mended.
struct MazeLoadReport {
    MazeFormat format = MazeFormat::Maz;
    std::string error;
    std::vector<std::string> mended;
};

// Reads a maze in either text, told apart by its first byte other than a
// blank: a contest text starts with a post (o), a .maz file with a number.
// Returns null when the text cannot be read (see maze_read and
// micromouse_read). The caller closes the stream.
std::unique_ptr<Maze> maze_load(std::FILE* stream, const MazeLoadOptions& options, MazeLoadReport& report);
