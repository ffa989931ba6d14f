#pragma once

#include <atomic>
#include <string>
#include <vector>

// The recent maze files, newest first (App::recent).
struct RecentFiles {
    std::vector<std::string> files;
    std::atomic<bool> any{false};  // read by set_running on the reader thread
};

// File > Open Recent: the last mazes loaded or saved, the newest first, at
// most RECENT_COUNT of them, each once.

// The list, the newest first.
const std::vector<std::string>& recent_files();

// True when the list has a file; callable from any thread.
bool recent_any();

// Makes the list files (trimmed to RECENT_COUNT, each name once) and shows
// it in the menu.
void recent_set(const std::vector<std::string>& files);

// Puts name at the top of the list.
void recent_add(const std::string& name);

// Shows the list in the submenu: one item per file ("&1 /path/lab.maz"),
// the rest hidden, the submenu grayed while the list is empty.
void recent_show_in_menu();

// Opens the maze file name as Load opens a chosen one (the unsaved changes
// asked about first): the window takes its size and the list gets it on
// top. A file that cannot be read is reported, leaves the maze as it was
// and leaves the list. Returns true when the maze was opened.
bool open_maze_file(const std::string& name);

// The command of the recent item at index (0 the newest).
void recent_open(int index);
