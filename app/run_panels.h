#pragma once

struct App;

// The run panels of the main window (ui/panels.h): the tool bar with the
// Run commands and the speed slider, the status line, the transcript panel
// that reads the session's transcript (up to the player's position while a
// recording plays), and the ticks that drive the status line. Made once the
// main window exists.
void run_panels_create(App& app);

// The tool bar shows the settings' controller and the status bar the maze
// the run uses (status_maze_words), where they changed.
void run_panels_show_maze_and_controller(App& app);

// The speed slider shows the settings' speed (after it changed elsewhere
// than on the slider).
void run_panels_show_speed(App& app);
