/*
 * Turns the name a user confirmed into the file name to use, and opens the dialog through the
 * window's ops table after a thread check. Only loading consults the disk.
 */
#include "ui/window_file_dialog.h"

#include <string>

#include <sys/stat.h>

#include "ui/window.h"

std::string file_dialog_add_extension(const std::string& file_name, const std::string& extension) {
    if (extension.empty() || file_name.empty()) {
        return file_name;
    }
    size_t slash = file_name.find_last_of('/');
    std::string last = slash == std::string::npos ? file_name : file_name.substr(slash + 1);
    if (last.empty()) {
        return file_name;
    }
    // A leading dot names a hidden file, not an extension.
    size_t dot = last.find_last_of('.');
    // Only the last component is searched, so "a.b/maze" still gains the extension, while "maze."
    // counts as having one.
    if (dot != std::string::npos && dot > 0) {
        return file_name;
    }
    return file_name + "." + extension;
}

std::string file_dialog_chosen_name(const FileDialog& dialog, const std::string& name) {
    std::string with_extension = file_dialog_add_extension(name, dialog.default_extension);
    if (dialog.must_exist != FileMustExist::File) {
        return with_extension;
    }
    struct stat st;
    // The name as given wins if anything, even a folder, has it, and also when neither name
    // exists.
    if (stat(name.c_str(), &st) == 0 || stat(with_extension.c_str(), &st) != 0) {
        return name;
    }
    return with_extension;
}

bool window_open_file(Window& window, FileDialog& dialog) {
    window_check_thread(window, "window_open_file");
    return window.ops->open_file(window, dialog);
}
