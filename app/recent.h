#pragma once

#include <string>
#include <vector>

struct App;

// File > Open Recent: the last mazes loaded or saved, the newest first, at
// most RECENT_COUNT of them, each once (App::recent).

// Makes the list files (trimmed to RECENT_COUNT, each name once) and shows
// it in the menu.
void recent_set(App& app, const std::vector<std::string>& files);

// Puts name at the top of the list.
void recent_add(App& app, const std::string& name);

// Shows the list in the submenu: one item per file ("&1 /path/lab.maz"),
// the rest hidden, the submenu grayed while the list is empty.
void recent_show_in_menu(App& app);
