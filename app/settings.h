#pragma once

#include <cstdint>
#include <string>

// The name of a maze that has no file yet.
inline constexpr const char* NO_MAZE_FILE = "<noname>";

// The program's settings, for the life of the process (app.settings).
// Changed only by the dialogs, the maze file commands and the controller
// selection.
struct Settings {
    int32_t xext = 20;               // the Size dialog keeps 8..64, a file may bring others
    int32_t yext = 15;               // the Size dialog keeps 1..64
    float wall_probability = 0.75f;  // 0..1
    int32_t total_corn = 500;
    int32_t max_heap = 8;  // 1..255
    float speed = 2.5f;    // fields per second, 0.1..100
    std::string maze_file_name = NO_MAZE_FILE;
    // A bare name is looked for beside the running program first, then on
    // PATH, when a run starts it.
    std::string controller_path = "cscuttel";
};

// The speed, read and written whole: the speed dialog writes it while a
// run's animation reads it on the reader thread.
float settings_speed();
void settings_set_speed(float speed);

// Puts every setting back to its default.
void settings_reset();
