#pragma once

#include <cstdint>
#include <string>

#include "maze/maze.h"
#include "platform/safe_save.h"

// What a save gives: those of the safe save, which are the programs' error
// codes (cannot open file, write error on file).
enum MazeSaveResult : int32_t {
    MAZE_SAVE_OK = SAFE_SAVE_OK,
    MAZE_SAVE_CANNOT_OPEN = SAFE_SAVE_CANNOT_OPEN,
    MAZE_SAVE_WRITE_ERROR = SAFE_SAVE_WRITE_ERROR,
};

// Writes maze in the .maz format to the file name with the safe save
// (safe_save: a new file that replaces the old one only once written whole,
// links followed, read-only files refused, mode and owner kept). Returns
// MAZE_SAVE_OK, MAZE_SAVE_CANNOT_OPEN or MAZE_SAVE_WRITE_ERROR; after a
// failure the old file is as it was.
int32_t maze_save_file(const Maze& maze, const std::string& name);

// Tells, without writing or leaving anything, whether maze_save_file could
// save to name now: MAZE_SAVE_OK or MAZE_SAVE_CANNOT_OPEN. Lets a command
// refuse a name before long work.
int32_t maze_save_check(const std::string& name);
