#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "display/surface.h"
#include "ui/window_dialog.h"
#include "ui/window_file_dialog.h"
#include "ui/window_menu.h"
#include "ui/window_message_box.h"

// The platform's window: one top-level window with a menu bar, a title and a
// client area that shows the window surface, plus the modal things a window
// owns (message boxes, dialogs built from dialog tables, the open-file
// dialog). Two implementations share this interface: the Qt one of the
// program (ui/qt/window_qt.h) and a headless one for tests
// (ui/headless/window_headless.h). Each concern has a header of its
// own, all included here: window_menu.h, window_dialog.h,
// window_file_dialog.h and window_message_box.h.
//
// Painting has two halves that stay apart:
//   invalidate  queues a paint: the paint handler redraws the surface, then
//               the surface is presented;
//   present     copies the surface to the screen; exposure only presents.
//               Who changed only a part of the surface (a sprite step, a
//               field edited) presents only that rectangle.
//
// A window belongs to the thread that made it, its GUI thread: every call
// but window_wake comes from there, and so does every handler. The calls
// check it (window_check_thread): a call from another thread aborts the
// program, in every build with assertions. Another thread that has
// something for the window to show keeps it where the application can
// read it and calls window_wake.

// ---------------------------------------------------------------------------
// The window

enum class MouseButton { Left, Right, Middle };

constexpr uint32_t MODIFIER_SHIFT = 4;    // as the press message's MK_SHIFT
constexpr uint32_t MODIFIER_CONTROL = 8;  // as the press message's MK_CONTROL

struct Window;

// The keys the client area passes on for editing with the keyboard; the
// others are the window's (menus, shortcuts, scrolling).
enum class WindowKey { Left, Right, Up, Down, Delete, Plus, Minus, Zero, Home };

// The application's message handlers, all called on the GUI thread with
// context first. Any of them may be null.
struct WindowHandlers {
    void* context = nullptr;
    void (*paint)(void* context, Window& window) = nullptr;                // redraw the surface
    void (*command)(void* context, Window& window, int32_t id) = nullptr;  // a menu command
    void (*mouse_press)(void* context, Window& window, MouseButton button, uint32_t modifiers, int32_t x,
                        int32_t y) = nullptr;                    // client pixel
    void (*init_menu)(void* context, Window& window) = nullptr;  // a menu opens
    void (*close)(void* context, Window& window) = nullptr;      // the user closes it
    // A key pressed in the client area, with MODIFIER_SHIFT; a key that
    // came with Control or Alt is the menus' and never comes here.
    void (*key_press)(void* context, Window& window, WindowKey key, uint32_t modifiers) = nullptr;
    // A file dropped on the window (its path).
    void (*drop_file)(void* context, Window& window, const std::string& path) = nullptr;
    // Once after one or more window_wake calls.
    void (*wake)(void* context, Window& window) = nullptr;
    // The deadline of window_set_timer has come.
    void (*timer)(void* context, Window& window) = nullptr;
    // The user scrolled the view (its bars, the wheel, the page keys); the
    // program's own scrolling is not told.
    void (*scrolled)(void* context, Window& window) = nullptr;
    // The client area got the focus from the keyboard (Tab).
    void (*focused)(void* context, Window& window) = nullptr;
};

// What a new window looks like.
struct WindowSpec {
    std::string title;
    const MenuResource* menu;
    int32_t x;  // top-left corner on the screen, where the system allows
    int32_t y;
    int32_t client_width;
    int32_t client_height;
    WindowHandlers handlers;
};

// Where the window is on the screen and how large it is, both inside its
// frame (the frame the window system adds around it is its own), and
// whether the user gave it its size: a window sized, maximized or tiled by
// the user keeps its size from maze to maze; one that was not fits itself
// to each maze. A maximized window's place is where it goes back to.
struct WindowPlace {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool sized = false;      // by the user: the size is kept
    bool maximized = false;  // shown maximized
};

struct WindowOps {
    void (*destroy)(Window& window);
    void (*show)(Window& window);
    void (*set_title)(Window& window, const std::string& title);
    std::string (*title)(const Window& window);
    void (*enable_menu_item)(Window& window, int32_t id, bool enabled);
    void (*set_menu_item)(Window& window, int32_t id, int32_t new_id, const std::string& text);
    MenuItemState (*menu_item)(const Window& window, int32_t id);
    void (*set_client_size)(Window& window, int32_t width, int32_t height);
    void (*client_size)(const Window& window, int32_t& width, int32_t& height);
    void (*invalidate)(Window& window);
    void (*present)(Window& window);
    void (*present_rect)(Window& window, const SurfaceRect& rect);
    void (*message_box)(Window& window, const std::string& text, const std::string& caption, MessageIcon icon);
    int32_t (*run_dialog)(Window& window, const DialogResource& resource, DialogProc proc, void* context,
                          const Surface* picture);
    bool (*open_file)(Window& window, FileDialog& dialog);
    int (*run)(Window& window);
    void (*post_quit)(Window& window, int code);
    int32_t (*ask)(Window& window, const std::string& text, const std::string& caption,
                   const std::vector<std::string>& buttons, int32_t default_index, int32_t cancel_index);
    void (*show_menu_item)(Window& window, int32_t id, bool visible);
    void (*set_zoom)(Window& window, int32_t zoom);
    int32_t (*zoom)(const Window& window);
    int32_t (*fit_zoom)(const Window& window);
    void (*set_place)(Window& window, const WindowPlace& place);
    WindowPlace (*place)(const Window& window);
    void (*set_focus_rect)(Window& window, const SurfaceRect& rect);
    void (*set_accessible)(Window& window, const std::string& name, const std::string& description);
    void (*show_page)(Window& window, const std::string& title, const std::string& markdown);
    void (*scroll_to)(Window& window, const SurfaceRect& rect);
    void (*follow)(Window& window, const SurfaceRect& rect, int32_t margin);
    void (*wake)(Window& window);
    void (*set_timer)(Window& window, int64_t deadline_ms);
};

// The window record every implementation starts with.
struct Window {
    const WindowOps* ops;
    WindowHandlers handlers;
    std::unique_ptr<Surface> surface;  // the client area's pixels
    std::thread::id gui_thread;        // the thread that made the window
};

// Aborts the program, naming call, when the calling thread is not the
// window's GUI thread; nothing when it is, or in a build without assertions
// (NDEBUG).
void window_check_thread(const Window& window, const char* call);

struct WindowDeleter {
    void operator()(Window* window) const;
};

// A window that window_destroy-s itself.
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

// Creates a window; null when the window system refuses one.
using WindowFactory = WindowPtr (*)(const WindowSpec& spec);

// Shows the window (its first paint comes with it).
void window_show(Window& window);

// Replaces the caption text.
void window_set_title(Window& window, const std::string& title);

// The caption text.
std::string window_title(const Window& window);

// Resizes the window, keeping its top-left corner, so that its client area
// is width by height pixels; the surface gets the new size, all white.
void window_set_client_size(Window& window, int32_t width, int32_t height);

// The client area's size in pixels of the surface.
void window_client_size(const Window& window, int32_t& width, int32_t& height);

// The client area shows the picture the surface is drawn from (of the size
// set by window_set_client_size) at a whole zoom of 1 to 8, on top of the
// screen's own scale. A picture larger than the window scrolls; the surface
// then holds the part of the picture in view and is drawn in picture
// coordinates (see Surface's offset), so that only that part is painted.
// Presented rectangles and mouse presses are in picture coordinates too.
// Zooming keeps the centre of the view where it is.
void window_set_zoom(Window& window, int32_t zoom);
int32_t window_zoom(const Window& window);

// The largest zoom at which the whole picture fits the window as it is
// now; 1 when not even zoom 1 fits.
int32_t window_fit_zoom(const Window& window);

// Moves and sizes the window; a place that no screen shows
// (a screen since unplugged) is put onto the screen the window is on, and a
// size larger than that screen's available area is cut to it.
void window_set_place(Window& window, const WindowPlace& place);
WindowPlace window_place(const Window& window);

// Shows the keyboard's cursor as a focus frame around rect (picture
// coordinates), scrolled into view; an empty rect shows none.
void window_set_focus_rect(Window& window, const SurfaceRect& rect);

// Scrolls the view so that rect (picture coordinates) is in its middle, as
// far as the picture lets it (the home field when a maze opens), also once
// the window's layout has settled.
void window_scroll_to(Window& window, const SurfaceRect& rect);

// Follows what moves: when rect has come within margin pixels (of the
// picture) of the view's edge, or out of view, scrolls that way to put it
// in the middle; does nothing while it is well inside.
void window_follow(Window& window, const SurfaceRect& rect, int32_t margin);

// What a screen reader says of the client area: its name (spoken when it
// changes, so the field under the keyboard's cursor goes here) and its
// description.
void window_set_accessible(Window& window, const std::string& name, const std::string& description);

// Shows a page of text beside the main window (help to keep at hand while
// working): title as its caption, markdown its text (headings, lists,
// tables, code). Not modal; showing the same title again brings that page
// to the front with the new text.
void window_show_page(Window& window, const std::string& title, const std::string& markdown);

// Queues a repaint: the paint handler runs, then the surface is presented.
void window_invalidate(Window& window);

// Copies the surface to the screen soon.
void window_present(Window& window);

// Copies the rectangle of the surface to the screen soon, and nothing else
// of it. An empty rectangle presents nothing, and the part of it off the
// surface is left out.
void window_present_rect(Window& window, const SurfaceRect& rect);

// The one call from any thread: the wake handler runs on the GUI thread
// soon, once for any number of wakes before it runs.
void window_wake(Window& window);

// The timer handler runs once on the GUI thread when the steady clock
// (milliseconds, as std::chrono::steady_clock) reaches deadline_ms, at once
// for a deadline gone by; a new deadline replaces the last, one below 0
// cancels it.
void window_set_timer(Window& window, int64_t deadline_ms);

// Runs the message loop until window_post_quit; returns its code.
int window_run(Window& window);

// Ends the message loop with code.
void window_post_quit(Window& window, int code);
