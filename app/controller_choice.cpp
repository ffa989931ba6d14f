#include "app/controller_choice.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/app.h"
#include "os/process.h"

int make_executable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    mode_t mask = umask(0);
    umask(mask);
    // Read bits r-- become r-x for the same people.
    mode_t add = ((info.st_mode & 0444) >> 2) & ~mask;
    if (add == 0) {
        add = S_IXUSR;
    }
    if (chmod(path.c_str(), (info.st_mode & 07777) | add) != 0) {
        return errno;
    }
    return 0;
}

void controller_choose(App& app) {
    if (!app.window) {
        return;
    }
    FileDialog& dialog = app.controller_dialog;
    Settings& settings = app.session.settings;
    std::string found = process_find_program(settings.controller_path);
    dialog.file_name = found.empty() ? settings.controller_path : found;
    if (!window_open_file(*app.window, dialog)) {
        return;
    }
    const std::string chosen = dialog.file_name;
    struct stat info;
    if (stat(chosen.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(chosen.c_str(), X_OK) != 0) {
        int answer = window_ask(*app.window,
                                chosen +
                                    " is not marked as a program (its execute permission is off), so it "
                                    "cannot be started.\n\nMake it executable? This sets the permission as "
                                    "\"chmod +x\" does: only do it for a program you trust.",
                                WINDOW_TITLE, {"&Make Executable", "&Cancel"}, 0, 1);
        if (answer != 0) {
            return;
        }
        int error = make_executable(chosen);
        if (error != 0) {
            window_message_box(*app.window, "Could not make " + chosen + " executable: " + std::strerror(error),
                               WINDOW_TITLE, MessageIcon::Error);
            return;
        }
    }
    settings.controller_path = chosen;
}
