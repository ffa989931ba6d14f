#pragma once

#include <cstdint>

struct App;

// The main window of an App: made and shown by app_start, its handlers
// wired to the commands.

// Starts the window of app's session as far as the message loop: the
// document's first maze of the default size, the bitmaps, the main window
// sized to the maze, its console and panels, the run. Returns false, after
// freeing what it made, on any failure; a maze that cannot be made is
// reported as "not enough memory".
bool app_start(App& app);

// Runs the message loop; returns the quit code.
int app_run(App& app);

// Frees the window, its run and its bitmaps; the session keeps its
// document.
void app_finish(App& app);

// A menu command, then what every command ends with (the keyboard's words
// told again, the settings remembered); a command that changes the maze is
// one step of Undo.
void main_window_command(App& app, int32_t id);

// A menu opens: the title is set afresh.
void main_window_init_menu(App& app);

// The user closes the window: an active run ends as Stop ends it, Result
// dialog included; then the unsaved changes are asked about.
void main_window_close(App& app);
