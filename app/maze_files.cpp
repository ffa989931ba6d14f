#include "app/maze_files.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "app/changes.h"
#include "app/main_window.h"
#include "app/recent.h"
#include "app/settings.h"
#include "base/error_code.h"
#include "maze/maze_file.h"
#include "maze/maze_save.h"
#include "os/safe_save.h"

// The save's results are the program's own codes: they are reported as they are.
static_assert(int{MAZE_SAVE_CANNOT_OPEN} == int{ERROR_OPEN_FILE} &&
              int{MAZE_SAVE_WRITE_ERROR} == int{ERROR_WRITE_FILE});

void maze_files_init() {
    app.maze_file_dialog.title = "Select Maze File";
    app.maze_file_dialog.filters = {{"maze (*.maz)", "*.maz", false}, {"all files (*)", "*", false}};
    app.maze_file_dialog.filter_index = 0;
    app.maze_file_dialog.file_name.clear();
    app.maze_file_dialog.default_extension = "maz";
    app.maze_file_dialog.must_exist = FileMustExist::File;
    app.maze_file_dialog.saving = false;
}

int maze_file_command(int flags) {
    bool saving = (flags & 1) != 0;
    if ((flags & 2) != 0 || app.settings.maze_file_name == NO_MAZE_FILE) {
        if (!app.window) {
            return -1;
        }
        app.maze_file_dialog.must_exist = saving ? FileMustExist::Path : FileMustExist::File;
        app.maze_file_dialog.saving = saving;
        if (!window_open_file(*app.window, app.maze_file_dialog)) {
            return -1;
        }
    } else {
        app.maze_file_dialog.file_name = app.settings.maze_file_name;
    }
    const std::string name = app.maze_file_dialog.file_name;

    if (saving) {
        int code = maze_save_file(*app.maze, name, safe_save);
        if (code != 0) {
            report_error(code, name);
            return -1;
        }
        app.settings.maze_file_name = name;
        changes_clear();
        recent_add(name);
        return 0;
    }

    std::FILE* stream = std::fopen(name.c_str(), "r");
    if (stream == nullptr) {
        report_error(ERROR_OPEN_FILE, name);
        return -1;
    }
    std::unique_ptr<Maze> maze = maze_read(stream);
    std::fclose(stream);
    if (!maze) {
        report_error(ERROR_READ_FILE, name);
        return -1;
    }
    app.maze = std::move(maze);
    app.settings.xext = app.maze->xext;
    app.settings.yext = app.maze->yext;
    app.settings.maze_file_name = name;
    changes_clear();
    recent_add(name);
    return 0;
}
