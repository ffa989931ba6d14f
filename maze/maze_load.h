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
    int32_t code = 0;  // maze_load_file: ERROR_OPEN_FILE or ERROR_READ_FILE after a failure
    MazeFormat format = MazeFormat::Maz;
    std::string error;
    std::vector<std::string> mended;
};

// Reads a maze in either text, told apart by its first byte other than a
// blank: a contest text starts with a post (o), a .maz file with a number.
// Returns null when the text cannot be read (see maze_read and
// micromouse_read). The caller closes the stream.
std::unique_ptr<Maze> maze_load(std::FILE* stream, const MazeLoadOptions& options, MazeLoadReport& report);

// maze_load of the file name ("-": standard input). Returns null, with
// report.code ERROR_OPEN_FILE when the file cannot be opened or
// ERROR_READ_FILE when it cannot be read as a maze.
std::unique_ptr<Maze> maze_load_file(const std::string& name, const MazeLoadOptions& options, MazeLoadReport& report);

// The message of a failed maze_load_file of name, as the programs show it:
// the error code's message with the file, and on a line below what was
// wrong where the reader could tell ("line 3, column 5: a post (o) is
// missing").
std::string maze_load_message(const std::string& name, const MazeLoadReport& report);
