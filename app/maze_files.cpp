#include "app/maze_files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/changes.h"
#include "app/main_window.h"
#include "app/recent.h"
#include "app/settings.h"
#include "base/error_code.h"
#include "maze/maze_file.h"
#include "maze/maze_load.h"
#include "maze/maze_save.h"
#include "maze/micromouse.h"
#include "os/safe_save.h"

// The save's results are the program's own codes: they are reported as they are.
static_assert(int{MAZE_SAVE_CANNOT_OPEN} == int{ERROR_OPEN_FILE} &&
              int{MAZE_SAVE_WRITE_ERROR} == int{ERROR_WRITE_FILE});

std::string absolute_file_name(const std::string& name) {
    if (name.empty()) {
        return name;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(name, error);
    if (error) {
        return name;
    }
    // Leaving out "." is always safe; "a/../b" is not always "b" (a may be
    // a link to another folder), so ".." goes only where both name one file.
    const std::filesystem::path normal = absolute.lexically_normal();
    for (const std::filesystem::path& part : absolute) {
        if (part == ".." && !std::filesystem::equivalent(normal, absolute, error)) {
            return absolute.string();
        }
    }
    return normal.string();
}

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
    // Kept absolute: Open Recent and the next launch find it from anywhere.
    const std::string name = absolute_file_name(app.maze_file_dialog.file_name);

    if (saving) {
        // A maze read from a micromouse contest text is saved back as one
        // under the same name, as long as it can be; any other name gets a
        // .maz file.
        const bool contest = app.maze_file_format == MazeFormat::Micromouse && name == app.settings.maze_file_name;
        if (contest) {
            std::string why = micromouse_fits(*app.maze);
            if (!why.empty()) {
                report_message("The maze can no longer be saved as the micromouse maze " + name + ": " + why +
                               ".\n\nSave it as a .maz file with Save Maze As.");
                return -1;
            }
        }
        int code = contest ? safe_save(name,
                                       [](std::FILE* stream) {
                                           return micromouse_write(*app.maze, stream) == 0
                                                      ? int32_t{SAFE_SAVE_OK}
                                                      : int32_t{SAFE_SAVE_WRITE_ERROR};
                                       })
                           : maze_save_file(*app.maze, name, safe_save);
        if (code != 0) {
            report_error(code, name);
            return -1;
        }
        if (!contest)
            app.maze_file_format = MazeFormat::Maz;
        app.settings.maze_file_name = name;
        changes_clear();
        recent_add(name);
        return 0;
    }

    // A file named "-" is a file here, not standard input.
    std::FILE* stream = std::fopen(name.c_str(), "r");
    if (stream == nullptr) {
        report_error(ERROR_OPEN_FILE, name);
        return -1;
    }
    MazeLoadReport loaded;
    std::unique_ptr<Maze> maze = maze_load(stream, MazeLoadOptions{}, loaded);
    std::fclose(stream);
    if (!maze) {
        report_error(ERROR_READ_FILE, name, loaded.error);
        return -1;
    }
    app.maze_file_format = loaded.format;
    app.maze = std::move(maze);
    app.settings.xext = app.maze->xext;
    app.settings.yext = app.maze->yext;
    app.settings.maze_file_name = name;
    changes_clear();
    recent_add(name);
    return 0;
}
