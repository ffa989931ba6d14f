#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/headless/window_headless_dialog.h"
#include "platform/headless/window_headless_file_dialog.h"
#include "platform/headless/window_headless_menu.h"
#include "platform/headless/window_headless_message_box.h"
#include "platform/window.h"

// A window without a window system, for tests. It records what the
// application does to it (titles, menu states, message boxes, dialogs,
// invalidations) and answers dialogs and file choices from a script.
// Invalidations queue a paint that window_headless_pump runs.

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
