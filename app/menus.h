#pragma once

struct App;

// Switches the menus between the idle and the running state: the commands
// that change the maze grayed or enabled, the last Actions item Stop (543)
// or Start (542).
void set_running(App& app, bool running);
