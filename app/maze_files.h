#pragma once

#include <cstdint>
#include <string>

#include "maze/maze.h"
#include "maze/maze_save.h"  // maze_save_file, the save of every maze writer
#include "ui/window.h"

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

// name as an absolute path (without "." and ".." where leaving them out
// names the same file), so that lists kept between launches find it from
// any folder; name itself when it is "" or cannot be made absolute.
std::string absolute_file_name(const std::string& name);
