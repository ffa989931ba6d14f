#pragma once

#include <cstdint>
#include <string>

#include "maze/maze.h"
#include "platform/window.h"

// The maze file dialog's record; it keeps the last name and filter.
extern FileDialog maze_file_dialog;

// Puts the maze file dialog into its first state: title "Select Maze
// File", filters "maze (*.maz)" and "all files (*)", default extension
// "maz", no name.
void maze_files_init();

// Carries out Reload (flags 0), Load (2), Save (1) or Save As (3) on the
// current maze: bit 0 saves instead of loading, bit 1 asks for a name also
// when there is a current one (the name "<noname>" always asks). Returns 0
// when done, -1 when the dialog was cancelled or the file could not be
// opened, read or written; failures are reported with the name.
int maze_file_command(int flags);

// Writes maze to the file name without ever destroying what was there: it
// goes to a new file beside it, which replaces the old one only once the
// whole write succeeded. Returns 0, -2 (ERROR_OPEN_FILE) when no new file
// can be made there, or -4 (ERROR_WRITE_FILE) when writing or replacing
// failed; after a failure the old file is as it was.
int maze_save_file(const Maze& maze, const std::string& name);
