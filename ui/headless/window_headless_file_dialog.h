#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/window.h"

// How the headless window answers open-file dialogs, and what it records
// of each.

// The answer to one open-file dialog: a name to confirm, or a cancel.
struct HeadlessFileAnswer {
    bool confirm;
    std::string name;
    int32_t filter_index;  // -1 keeps the record's filter
    std::string folder{};  // the folder the dialog shows (a command's), "" for the name's own
};

// What one open-file dialog was shown with.
struct HeadlessFileRecord {
    std::string title;
    std::vector<FileFilter> filters;
    int32_t filter_index;
    std::string file_name;  // the name it opened with
    std::string default_extension;
    FileMustExist must_exist;
    bool saving;
};

// Queues the answer to the next open-file dialog.
void window_headless_answer_file(Window& window, HeadlessFileAnswer answer);
