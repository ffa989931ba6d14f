#pragma once

#include <cstdint>
#include <string>

#include "maze/maze.h"

// What a save gives; the numbers are those of the programs' error codes
// (cannot open file, write error on file), so callers can pass them on.
enum MazeSaveResult : int32_t {
    MAZE_SAVE_OK = 0,
    MAZE_SAVE_CANNOT_OPEN = -2,
    MAZE_SAVE_WRITE_ERROR = -4,
};

// Writes maze in the .maz format to the file name without ever destroying
// what was there: the text goes to a new file with a short name in the same
// folder, which replaces the old file only once the whole write reached the
// disk. A symbolic link is followed to the file it names (also when that
// file does not exist yet) and stays a link; the new file keeps the old
// one's mode and, where the system lets us, its owner. Something other than
// a regular file (a device, a pipe) is written in place. Returns
// MAZE_SAVE_OK; MAZE_SAVE_CANNOT_OPEN when the name cannot be written (a
// missing folder or one that takes no new file, links in a loop, a folder,
// a file we could not open for writing or whose write permissions are all
// clear, which refuses it also to root); MAZE_SAVE_WRITE_ERROR when the
// writing or the replacing failed. After a failure the old file is as it
// was and no new file is left behind.
int32_t maze_save_file(const Maze& maze, const std::string& name);

// Tells, without writing or leaving anything, whether maze_save_file could
// save to name now: MAZE_SAVE_OK or MAZE_SAVE_CANNOT_OPEN, on the same
// rules. Lets a command refuse a name before long work.
int32_t maze_save_check(const std::string& name);
