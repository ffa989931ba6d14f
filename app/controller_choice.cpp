/*
 * Lets the user pick the controller program and stores it in the settings. controller_choose turns
 * the current setting into a starting place for the file dialog, then puts the answer through a
 * row of checks: can it be split, can a bare name be found, may the file be executed. Each failed
 * check tells the user and returns, so the setting changes only at the very end. make_executable
 * does the permission change that the last check may offer.
 */
#include "app/controller_choice.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "app/app.h"
#include "os/command_words.h"
#include "os/process.h"
#include "session/controller_command.h"

int make_executable(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return errno;
    }
    // umask can only be read by setting it, so the second call puts the old mask straight back.
    mode_t mask = umask(0);
    umask(mask);
    // Read bits r-- become r-x for the same people.
    mode_t add = ((info.st_mode & 0444) >> 2) & ~mask;
    // With mask 022, a file of mode 0644 gets 0111 and ends as 0755. When the file has no read
    // bits, or the mask removes them all, add is 0 and the owner alone gets the execute bit.
    if (add == 0) {
        add = S_IXUSR;
    }
    // 07777 keeps the permission and set-id bits and drops the file type, which st_mode also
    // holds.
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
    // The dialog opens at the program, or at the file a command runs.
    std::vector<std::string> argv;
    std::string why;
    // The record outlives the dialog, so the name chosen last time must go in case the current
    // controller cannot be split.
    dialog.file_name.clear();
    if (controller_argv(settings.controller, argv, why)) {
        const std::string found = process_find_program(argv[0]);
        dialog.file_name = found.empty() ? argv[0] : found;
        // A command opens at the file it runs: its last word that is one.
        for (size_t i = argv.size(); i-- > 1;) {
            // Searches from the last word down to argv[1], absolute paths only: for "python3
            // /mazes/mine.py" the dialog opens at /mazes/mine.py, not at python3.
            if (argv[i][0] == '/' && access(argv[i].c_str(), F_OK) == 0) {
                dialog.file_name = argv[i];
                break;
            }
        }
    }
    dialog.accepts_command = true;
    if (!window_open_file(*app.window, dialog)) {
        return;
    }
    const std::string controller = controller_from_input(dialog.file_name, dialog.folder, why);
    // argv is filled anew here: from now on argv[0] is the chosen program, no longer the current
    // one.
    if (controller.empty() || !controller_argv(controller, argv, why)) {
        window_message_box(*app.window,
                           "\"" + dialog.file_name + "\" cannot be run: " + why +
                               ".\n\nChoose a program, or type it with its arguments as in a terminal, such as "
                               "python3 mine.py; a name with blanks goes in quotes. It is started without a shell.",
                           WINDOW_TITLE, MessageIcon::Error);
        return;
    }
    const std::string& program = argv[0];
    // A bare name must be there to be found (a path is told of at the start).
    std::vector<std::string> words;
    command_split(controller, words, why);
    if (!words.empty() && words[0].find('/') == std::string::npos && process_find_program(words[0]).empty()) {
        window_message_box(
            *app.window,
            "There is no program " + words[0] + " beside wscuttel or on PATH (the folders a terminal looks in).",
            WINDOW_TITLE, MessageIcon::Error);
        return;
    }
    struct stat info;
    // Only an existing regular file without execute permission gets the offer; a path to nothing
    // passes on and is stored.
    if (stat(program.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(program.c_str(), X_OK) != 0) {
        int answer = window_ask(*app.window,
                                program +
                                    " is not marked as a program (its execute permission is off), so it "
                                    "cannot be started.\n\nMake it executable? This sets the permission as "
                                    "\"chmod +x\" does: only do it for a program you trust.",
                                WINDOW_TITLE, {"&Make Executable", "&Cancel"}, 0, 1);
        if (answer != 0) {
            return;
        }
        int error = make_executable(program);
        if (error != 0) {
            window_message_box(*app.window, "Could not make " + program + " executable: " + std::strerror(error),
                               WINDOW_TITLE, MessageIcon::Error);
            return;
        }
    }
    settings.controller = controller;
}
