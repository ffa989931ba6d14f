#pragma once

#include <cstdint>
#include <string>

// The settings of one session: how Randomize Maze carves, the speed and the
// controller. Changed by the dialogs, the speed slider, the controller
// selection and the command line; remembered between launches by the
// window (app/remembered.h).
struct Settings {
    float wall_probability = 0.75f;  // 0..1
    int32_t total_corn = 500;
    int32_t max_heap = 8;  // 1..255
    float speed = 2.5f;    // fields per second, 0.1..100; see settings_speed
    // The controller: a program (a bare name is looked for beside the
    // running program first, then on PATH, when a run starts it) or a
    // command with its arguments (session/controller_command.h).
    std::string controller = "cscuttel";
    // Run > Start on the Maze as the Last Run Left It: a run starts on the
    // maze as it stands, not on the one the last run started on.
    bool start_as_left = false;
};

// The size of the first maze of a session.
constexpr int32_t FIRST_MAZE_WIDTH = 20;
constexpr int32_t FIRST_MAZE_HEIGHT = 15;

// The speed, read and written whole: a run's reader reads it while the
// window changes it.
float settings_speed(const Settings& settings);
void settings_set_speed(Settings& settings, float speed);
