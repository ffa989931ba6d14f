#include "app/menus.h"

#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/recent.h"
#include "app/resources.h"

namespace {

// The commands that change the maze or its files: grayed during a run.
constexpr int32_t MAZE_COMMANDS[] = {
    CMD_RELOAD_MAZE,    CMD_LOAD_MAZE,      CMD_SAVE_MAZE,      CMD_SAVE_MAZE_AS, CMD_SELECT_SCUTTEL,
    CMD_SET_MAZE_SIZE,  CMD_CLEAR_MAZE,     CMD_RANDOMIZE_MAZE, CMD_UNDO,         CMD_REDO,
    CMD_OPEN_RECORDING, CMD_SAVE_RECORDING, CMD_OPEN_TASK,
};

}  // namespace

void set_running(App& app, bool running) {
    if (!app.window) {
        return;
    }
    Window& window = *app.window;
    for (int32_t id : MAZE_COMMANDS) {
        window_enable_menu_item(window, id, !running);
    }
    window_enable_menu_item(window, CMD_OPEN_RECENT, !running && !app.recent.files.empty());
    window_enable_menu_item(window, CMD_COURSE, !running && !app.exercises.empty());
    // Each call formats into its own text, so a title being formatted on
    // another thread is never overwritten.
    std::string text = resource_string(running ? STR_STOP_SCUTTEL : STR_START_SCUTTEL, 80);
    window_set_menu_item(window, running ? CMD_START_SCUTTEL : CMD_STOP_SCUTTEL,
                         running ? CMD_STOP_SCUTTEL : CMD_START_SCUTTEL, text);
}
