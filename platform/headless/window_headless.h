#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/window.h"

// A window without a window system, for tests. It records what the
// application does to it (titles, menu states, message boxes, dialogs,
// invalidations) and answers dialogs and file choices from a script.
// Invalidations queue a paint that window_headless_pump runs.

// One thing the script does in a dialog: type texts into controls (as a
// paste would, digits-only fields included), then send a message.
struct HeadlessDialogStep {
    std::vector<std::pair<int32_t, std::string>> type;
    DialogMessage message;  // Command or Close
    int32_t command;        // for Command: DIALOG_OK, DIALOG_CANCEL, ...
};

// The answer to one dialog run. The steps are sent in order until the
// dialog ends; a dialog still open after the last step is closed by force
// and ends with -1 (recorded as not ended by its handler).
struct HeadlessDialogAnswer {
    std::vector<HeadlessDialogStep> steps;
};

// What happened in one dialog run.
struct HeadlessDialogRecord {
    int32_t resource_id;
    std::map<int32_t, std::string> shown;   // texts after the Init message
    std::map<int32_t, std::string> final;   // texts when it ended
    bool init_handled;
    bool ended_by_handler;
    size_t steps_sent;                      // until the handler ended it
    int32_t end_value;
};

struct HeadlessMessageBox {
    std::string text;
    std::string caption;
    MessageIcon icon;
};

// The answer to one open-file dialog: a name to confirm, or a cancel.
struct HeadlessFileAnswer {
    bool confirm;
    std::string name;
    int32_t filter_index;  // -1 keeps the record's filter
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

struct HeadlessMenuItem {
    int32_t id;
    std::string text;
    bool enabled;
};

struct HeadlessWindow : Window {
    mutable std::mutex mutex;  // guards the records against other threads
    std::string title;
    std::vector<std::string> titles;  // every title set, in order
    std::vector<HeadlessMenuItem> menu_items;  // separators left out
    int32_t x;
    int32_t y;
    int32_t client_width;
    int32_t client_height;
    bool shown;
    int32_t invalidations;
    int32_t pending_paints;
    int32_t paints;
    int32_t presents;
    std::vector<HeadlessMessageBox> message_boxes;
    std::deque<HeadlessDialogAnswer> dialog_answers;
    std::vector<HeadlessDialogRecord> dialogs;
    std::deque<HeadlessFileAnswer> file_answers;
    std::vector<HeadlessFileRecord> file_dialogs;
    bool quit;
    int quit_code;
};

// Creates a headless window; never fails.
WindowPtr window_headless_create(const WindowSpec& spec);

// The headless record behind window, which must come from
// window_headless_create.
HeadlessWindow& window_headless(Window& window);

// Runs the queued paints (one paint for any number of invalidations since
// the last one, as a window system merges them). Returns how many ran.
int32_t window_headless_pump(Window& window);

// Queues the answer to the next dialog run.
void window_headless_answer_dialog(Window& window, HeadlessDialogAnswer answer);

// Queues the answer to the next open-file dialog.
void window_headless_answer_file(Window& window, HeadlessFileAnswer answer);
