#include "app/maze_files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/changes.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "link/protocol.h"
#include "maze/maze_file.h"

FileDialog maze_file_dialog;

void maze_files_init() {
    maze_file_dialog.title = "Select Maze File";
    maze_file_dialog.filters = {{"maze (*.maz)", "*.maz", false}, {"all files (*)", "*", false}};
    maze_file_dialog.filter_index = 0;
    maze_file_dialog.file_name.clear();
    maze_file_dialog.default_extension = "maz";
    maze_file_dialog.must_exist = FileMustExist::File;
    maze_file_dialog.saving = false;
}

namespace {

// The file that a save replaces: the target of a symbolic link rather than
// the link, so that saving through a link keeps the link.
std::string save_target(const std::string& name) {
    char* real = realpath(name.c_str(), nullptr);
    if (real == nullptr) {
        return name;  // no file there yet
    }
    std::string target = real;
    std::free(real);
    return target;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int maze_save_file(const Maze& maze, const std::string& name) {
    std::string target = save_target(name);
    std::string temp = folder_of(target) + "/.";
    size_t slash = target.find_last_of('/');
    temp += slash == std::string::npos ? target : target.substr(slash + 1);
    temp += ".XXXXXX";

    int fd = mkstemp(temp.data());
    if (fd < 0) {
        return ERROR_OPEN_FILE;
    }
    // The new file gets the old one's permissions, or those a newly created
    // file gets.
    struct stat old_stat;
    mode_t mode;
    if (stat(target.c_str(), &old_stat) == 0) {
        mode = old_stat.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);

    std::FILE* stream = fdopen(fd, "w");
    if (stream == nullptr) {
        close(fd);
        unlink(temp.c_str());
        return ERROR_OPEN_FILE;
    }
    bool ok = maze_write(maze, stream) == 0;
    ok = std::fflush(stream) == 0 && ok;
    ok = fsync(fileno(stream)) == 0 && ok;
    ok = std::fclose(stream) == 0 && ok;
    if (ok) {
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    }
    if (!ok) {
        unlink(temp.c_str());
        return ERROR_WRITE_FILE;
    }
    return 0;
}

int maze_file_command(int flags) {
    bool saving = (flags & 1) != 0;
    if ((flags & 2) != 0 || settings.maze_file_name == NO_MAZE_FILE) {
        if (!app.window) {
            return -1;
        }
        maze_file_dialog.must_exist = saving ? FileMustExist::Path : FileMustExist::File;
        maze_file_dialog.saving = saving;
        if (!window_open_file(*app.window, maze_file_dialog)) {
            return -1;
        }
    } else {
        maze_file_dialog.file_name = settings.maze_file_name;
    }
    const std::string name = maze_file_dialog.file_name;

    if (saving) {
        int code = maze_save_file(*app.maze, name);
        if (code != 0) {
            report_error(code, name);
            return -1;
        }
        settings.maze_file_name = name;
        changes_clear();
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
    settings.xext = app.maze->xext;
    settings.yext = app.maze->yext;
    settings.maze_file_name = name;
    changes_clear();
    return 0;
}
