#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "base/error_code.h"
#include "maze/maze.h"

// What a save gives: the programs' error codes (cannot open file, write
// error on file).
enum MazeSaveResult : int32_t {
    MAZE_SAVE_OK = ERROR_NONE,
    MAZE_SAVE_CANNOT_OPEN = ERROR_OPEN_FILE,
    MAZE_SAVE_WRITE_ERROR = ERROR_WRITE_FILE,
};

// How a file is written: the programs pass the safe save of os/ (a new file
// that replaces the old one only once written whole), which takes the
// file's name and a writer that puts its bytes on a stream and returns
// MAZE_SAVE_OK or a code of its own.
using MazeFileSave = int32_t (*)(const std::string& name, const std::function<int32_t(std::FILE* stream)>& write);

// Writes maze in the .maz format to the file name through save. Returns
// MAZE_SAVE_OK, MAZE_SAVE_CANNOT_OPEN or MAZE_SAVE_WRITE_ERROR, as save
// gives them; after a failure of the safe save the old file is as it was.
int32_t maze_save_file(const Maze& maze, const std::string& name, MazeFileSave save);
