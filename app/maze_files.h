#pragma once

#include <string>

struct App;

// The maze file commands of the window on its document: the file dialog
// (title "Select Maze File", filters "maze (*.maz)" and "all files (*)",
// default extension "maz"), the document's load and save, and their
// failures reported with the name. Each returns true when done, false when
// the dialog was cancelled or the file could not be opened, read or
// written. A loaded or saved file goes to the top of File > Open Recent.

// Puts the maze file dialog into its first state.
void maze_files_init(App& app);

// Reload: reads the document's file again (asks for one while it has none).
bool maze_file_reload(App& app);
// Load: asks for a file and reads it.
bool maze_file_load(App& app);
// Save: writes the maze to the document's file (asks for one while it has
// none).
bool maze_file_save(App& app);
// Save As: asks for a name and writes the maze there.
bool maze_file_save_as(App& app);

// Opens the maze file name as Reload reads the current one (the unsaved
// changes asked about first, its errors in a box, a file that cannot be
// read leaving the maze and its name): the window takes its size. Nothing
// during a run.
bool maze_file_open(App& app, const std::string& name);

// The command of the recent item at index (0 the newest).
void maze_file_open_recent(App& app, int index);
