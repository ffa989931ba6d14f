#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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
// Invalidations queue a paint, wakes and timers their handlers, which
// window_headless_pump runs; presenting records what the screen would get.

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
    std::vector<SurfaceRect> scrolls_to;  // every window_scroll_to
    std::vector<SurfaceRect> follows;     // every window_follow
    std::string accessible_name;
    std::string accessible_description;
    std::vector<std::pair<std::string, std::string>> pages;  // title, text, each shown
    bool shown;
    int32_t invalidations;
    int32_t pending_paints;
    int32_t paints;
    int32_t presents;                      // whole or in part
    std::vector<SurfaceRect> presented;    // each present, clipped; none empty
    int64_t presented_pixels;              // their pixels, summed
    std::atomic<bool> woken{false};        // window_wake since the last pump
    std::condition_variable wake_changed;  // with mutex: woken, for window_headless_run_until
    int64_t timer_deadline = -1;           // window_set_timer; -1: none
    std::vector<HeadlessMessageBox> message_boxes;
    std::deque<int32_t> question_answers;
    std::vector<HeadlessQuestion> questions;
    std::deque<HeadlessDialogAnswer> dialog_answers;
    std::vector<HeadlessDialogRecord> dialogs;
    std::deque<HeadlessFileAnswer> file_answers;
    std::vector<HeadlessFileRecord> file_dialogs;
    bool quit;
    int quit_code;
    std::function<void()> during_modal;  // window_headless_during_next_modal
};

// As if the user scrolled the view: the scrolled handler is told.
void window_headless_user_scroll(Window& window);

// Creates a headless window; never fails.
WindowPtr window_headless_create(const WindowSpec& spec);

// The headless record behind window, which must come from
// window_headless_create.
HeadlessWindow& window_headless(Window& window);

// Runs the window's events as a message loop does, until done() or
// limit_ms have passed: what is due, then a sleep until the next wake or
// the timer's deadline (10 ms at most, so that done is looked at now and
// then). False at the limit.
bool window_headless_run_until(Window& window, const std::function<bool()>& done, int64_t limit_ms);

// Presses the shortcut keys (as a menu resource writes them, "Ctrl+O"): the
// enabled menu item that has them runs its command, as in the Qt window.
// False when no enabled item has them.
bool window_headless_press_keys(Window& window, const std::string& keys);

// Presses key in the client area, as the Qt window passes it on.
void window_headless_press_key(Window& window, WindowKey key, uint32_t modifiers = 0);

// What a user, or the event loop, does while the next modal window (a
// message box, a question, a dialog) is open: called once from within it,
// before it is answered.
void window_headless_during_next_modal(Window& window, std::function<void()> action);

// Drops the file path on the window, as a drag from a file manager does.
void window_headless_drop_file(Window& window, const std::string& path);

// Runs what is due: the wake handler after window_wake, the timer handler
// once its deadline has come, and the queued paints (one paint for any
// number of invalidations since the last one, as a window system merges
// them), until nothing is left. Returns how many paints ran.
int32_t window_headless_pump(Window& window);
