#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/headless/window_headless_dialog.h"
#include "ui/headless/window_headless_file_dialog.h"
#include "ui/headless/window_headless_menu.h"
#include "ui/headless/window_headless_message_box.h"
#include "ui/window.h"

// A window without a window system, for tests. It records what the
// application does to it (titles, menu states, message boxes, dialogs,
// invalidations) and answers dialogs and file choices from a script.
// Invalidations queue a paint that window_headless_pump runs.
//
// Where tests rely on the Qt window's behaviour, the headless one behaves
// alike: resizing takes the surface lock; a message box or dialog asked for
// from another thread than the one that made the window, once the call
// cancel (window_set_call_cancel) is true, is never shown (the dialog run
// returns -1); presenting records what the screen would get.

struct HeadlessWindow : Window {
    mutable std::mutex mutex;  // guards the records against other threads
    std::string title;
    std::vector<std::string> titles;           // every title set, in order
    std::vector<HeadlessMenuItem> menu_items;  // separators left out
    int32_t x;
    int32_t y;
    int32_t client_width;
    int32_t client_height;
    int32_t zoom = 1;
    WindowPlace place;             // as set; x and y also follow x, y
    int32_t screen_width = 1920;   // the screen's available area, for
    int32_t screen_height = 1080;  // the fit zoom and the place
    SurfaceRect focus_rect{0, 0, 0, 0};
    std::string accessible_name;
    std::string accessible_description;
    std::vector<std::pair<std::string, std::string>> pages;  // title, text, each shown
    bool shown;
    int32_t invalidations;
    int32_t pending_paints;
    int32_t paints;
    int32_t presents;                    // whole or in part
    std::vector<SurfaceRect> presented;  // each present, clipped; none empty
    int64_t presented_pixels;            // their pixels, summed
    std::thread::id main_thread;         // the thread that made the window
    std::vector<HeadlessMessageBox> message_boxes;
    std::deque<int32_t> question_answers;
    std::vector<HeadlessQuestion> questions;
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

// Presses the shortcut keys (as a menu resource writes them, "Ctrl+O"): the
// enabled menu item that has them runs its command, as in the Qt window.
// False when no enabled item has them.
bool window_headless_press_keys(Window& window, const std::string& keys);

// Presses key in the client area, as the Qt window passes it on.
void window_headless_press_key(Window& window, WindowKey key, uint32_t modifiers = 0);

// Drops the file path on the window, as a drag from a file manager does.
void window_headless_drop_file(Window& window, const std::string& path);

// Runs the queued paints (one paint for any number of invalidations since
// the last one, as a window system merges them). Returns how many ran.
int32_t window_headless_pump(Window& window);
