#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/surface.h"

// The platform's window: one top-level window with a menu bar, a title and a
// client area that shows the window surface, plus the modal things a window
// owns (message boxes, dialogs built from dialog tables, the open-file
// dialog). Two implementations share this interface: the Qt one of the
// program (platform/qt/window_qt.h) and a headless one for tests
// (platform/headless/window_headless.h).
//
// Painting has two halves that stay apart:
//   invalidate  queues a paint on the main thread: the paint handler redraws
//               the surface, then the surface is presented;
//   present     copies the surface to the screen; exposure only presents.
// Whoever draws on the surface from another thread holds the surface lock
// (window_set_surface_lock) while drawing; presenting takes the same lock.

// ---------------------------------------------------------------------------
// Menus

// One menu item; id 0 with an empty text is a separator. "&" marks the
// mnemonic, "&&" is a literal ampersand.
struct MenuItem {
    int32_t id;
    std::string text;
};

// One pop-up of the menu bar.
struct MenuPopup {
    std::string text;
    std::vector<MenuItem> items;
};

// A menu bar resource.
struct MenuResource {
    int32_t id;
    std::vector<MenuPopup> popups;
};

// What the window says about one menu item.
struct MenuItemState {
    bool exists;
    bool enabled;
    std::string text;
};

// ---------------------------------------------------------------------------
// Dialog resources. Positions and sizes are in dialog units: a horizontal
// unit is a quarter of the dialog font's average character width, a
// vertical unit an eighth of its height.

enum class ControlKind {
    Label,          // static text, left-aligned, no id of its own
    Edit,           // edit field with a border and horizontal scrolling
    Button,         // push button
    DefaultButton,  // push button pressed by Enter
    Picture,        // static picture of the dialog's bitmap
};

constexpr uint32_t CONTROL_DIGITS = 1;     // edit accepts digits only
constexpr uint32_t CONTROL_READ_ONLY = 2;  // edit cannot be changed

// One control of a dialog.
struct ControlResource {
    int32_t id;  // -1 for labels and pictures
    ControlKind kind;
    uint32_t flags;
    std::string text;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// A modal dialog resource.
struct DialogResource {
    int32_t id;
    std::string caption;
    int32_t width;  // dialog units
    int32_t height;
    std::string font;  // family; empty: the window system's dialog font
    int32_t point_size;
    std::vector<ControlResource> controls;
};

// Pixels per four horizontal and per eight vertical dialog units.
struct DialogBaseUnits {
    int32_t x;
    int32_t y;
};

// The base units of a font whose 52 letters A-Z a-z are letters_width pixels
// wide and whose lines are height pixels high.
DialogBaseUnits dialog_base_units(int32_t letters_width, int32_t height);

// Converts a horizontal and a vertical length in dialog units to pixels,
// rounding to nearest as the window system does.
int32_t dialog_units_to_x(const DialogBaseUnits& base, int32_t units);
int32_t dialog_units_to_y(const DialogBaseUnits& base, int32_t units);

// ---------------------------------------------------------------------------
// Running dialogs. A handler gets the dialog and one message; it returns
// true when it handled the message. Unhandled messages get the default
// handling, which for commands and close is: nothing.

enum class DialogMessage {
    Init,     // the controls exist and show their resource texts
    Command,  // a button: 1 for OK and the Enter key, 2 for Cancel and Escape
    Close,    // the window system asks the dialog to close
};

constexpr int32_t DIALOG_OK = 1;
constexpr int32_t DIALOG_CANCEL = 2;

struct Dialog;
using DialogProc = bool (*)(Dialog& dialog, DialogMessage message, int32_t command);

struct DialogOps {
    void (*set_text)(Dialog& dialog, int32_t id, const std::string& text);
    std::string (*text)(const Dialog& dialog, int32_t id);
    void (*end)(Dialog& dialog, int32_t value);
};

// A running modal dialog, as its handler sees it.
struct Dialog {
    const DialogOps* ops;
    const DialogResource* resource;
    bool ended;
    int32_t end_value;
};

// Shows text in control id.
void dialog_set_item_text(Dialog& dialog, int32_t id, const std::string& text);

// The text of control id, at most max_chars characters of it (no limit when
// max_chars is negative); empty for an unknown id.
std::string dialog_item_text(const Dialog& dialog, int32_t id, int32_t max_chars = -1);

// Shows value in control id as an unsigned decimal number.
void dialog_set_item_int(Dialog& dialog, int32_t id, uint32_t value);

// The text of control id as an unsigned decimal number: blanks around the
// digits are allowed; an empty text, any other character or a value beyond
// 32 bits reads as 0.
uint32_t dialog_item_int(const Dialog& dialog, int32_t id);

// Ends the dialog once its handler returns; the dialog run returns value.
void dialog_end(Dialog& dialog, int32_t value);

// The number reading of dialog_item_int on a text.
uint32_t dialog_parse_uint(const std::string& text);

// ---------------------------------------------------------------------------
// The open-file dialog record. It lives as long as its user wants the last
// name and filter kept between uses.

struct FileFilter {
    std::string name;     // shown: "maze (*.maz)"
    std::string pattern;  // "*.maz", "*"; ignored when executable is set
    bool executable;      // shows executable files only
};

enum class FileMustExist {
    File,  // loading: the chosen file must exist
    Path,  // saving: the folder of the chosen file must exist
};

struct FileDialog {
    std::string title;
    std::vector<FileFilter> filters;
    int32_t filter_index;           // the filter selected, kept between uses
    std::string file_name;          // the last name chosen, kept between uses
    std::string default_extension;  // without dot; empty: none
    FileMustExist must_exist;
    bool saving;                    // the dialog is asked for a name to write
};

// file_name with "." and extension appended when its last path component
// has no extension and extension is not empty.
std::string file_dialog_add_extension(const std::string& file_name,
                                      const std::string& extension);

// The name a confirmed choice of name gives: with the default extension
// added for saving, and for loading only when name itself does not exist
// but the name with the extension does.
std::string file_dialog_chosen_name(const FileDialog& dialog, const std::string& name);

// ---------------------------------------------------------------------------
// The window

enum class MouseButton { Left, Right, Middle };

constexpr uint32_t MODIFIER_SHIFT = 4;    // as the press message's MK_SHIFT
constexpr uint32_t MODIFIER_CONTROL = 8;  // as the press message's MK_CONTROL

enum class MessageIcon { Error, Warning, Information };

struct Window;

// The application's message handlers, all called on the main thread. Any
// of them may be null.
struct WindowHandlers {
    void (*paint)(Window& window);                     // redraw the surface
    void (*command)(Window& window, int32_t id);       // a menu command
    void (*mouse_press)(Window& window, MouseButton button, uint32_t modifiers,
                        int32_t x, int32_t y);         // client pixel
    void (*init_menu)(Window& window);                 // a menu opens
    void (*close)(Window& window);                     // the user closes it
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

struct WindowOps {
    void (*destroy)(Window& window);
    void (*show)(Window& window);
    void (*set_title)(Window& window, const std::string& title);
    std::string (*title)(const Window& window);
    void (*enable_menu_item)(Window& window, int32_t id, bool enabled);
    void (*set_menu_item)(Window& window, int32_t id, int32_t new_id,
                          const std::string& text);
    MenuItemState (*menu_item)(const Window& window, int32_t id);
    void (*set_client_size)(Window& window, int32_t width, int32_t height);
    void (*client_size)(const Window& window, int32_t& width, int32_t& height);
    void (*invalidate)(Window& window);
    void (*present)(Window& window);
    void (*message_box)(Window& window, const std::string& text,
                        const std::string& caption, MessageIcon icon);
    int32_t (*run_dialog)(Window& window, const DialogResource& resource,
                          DialogProc proc, const Surface* picture);
    bool (*open_file)(Window& window, FileDialog& dialog);
    int (*run)(Window& window);
    void (*post_quit)(Window& window, int code);
};

// The window record every implementation starts with.
struct Window {
    const WindowOps* ops;
    WindowHandlers handlers;
    std::unique_ptr<Surface> surface;  // the client area's pixels
    std::mutex* surface_lock;          // taken around presenting; may be null
    bool (*calls_cancelled)() = nullptr;  // see window_set_call_cancel
};

struct WindowDeleter {
    void operator()(Window* window) const;
};

// A window that window_destroy-s itself.
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

// Creates a window; null when the window system refuses one.
using WindowFactory = WindowPtr (*)(const WindowSpec& spec);

// Shows the window (its first paint comes with it).
void window_show(Window& window);

// Replaces the caption text; callable from any thread.
void window_set_title(Window& window, const std::string& title);

// The caption text.
std::string window_title(const Window& window);

// Grays or enables the menu item with command id; callable from any thread.
void window_enable_menu_item(Window& window, int32_t id, bool enabled);

// Gives the menu item that has command id the new id and text; callable
// from any thread.
void window_set_menu_item(Window& window, int32_t id, int32_t new_id,
                          const std::string& text);

// The state of the menu item that has command id.
MenuItemState window_menu_item(const Window& window, int32_t id);

// Resizes the window, keeping its top-left corner, so that its client area
// is width by height pixels; the surface gets the new size, all white.
void window_set_client_size(Window& window, int32_t width, int32_t height);

// The client area's size in pixels of the surface.
void window_client_size(const Window& window, int32_t& width, int32_t& height);

// Queues a repaint: the paint handler runs on the main thread, then the
// surface is presented. Callable from any thread.
void window_invalidate(Window& window);

// Copies the surface to the screen soon; callable from any thread.
void window_present(Window& window);

// Shows a modal message box with an OK button; returns when the user has
// closed it. Callable from any thread: the box runs on the main thread.
void window_message_box(Window& window, const std::string& text,
                        const std::string& caption, MessageIcon icon);

// Runs the dialog resource modally, owned by the window, with its handler;
// picture is shown by its picture controls. Returns the dialog's end value,
// or -1 when it could not be shown. Callable from any thread.
int32_t window_run_dialog(Window& window, const DialogResource& resource,
                          DialogProc proc, const Surface* picture = nullptr);

// Shows the open-file dialog of the record, owned by the window. Returns
// true and leaves the chosen name in dialog.file_name when the user
// confirmed one; false, with the record's name unchanged, when cancelled.
bool window_open_file(Window& window, FileDialog& dialog);

// Runs the message loop until window_post_quit; returns its code.
int window_run(Window& window);

// Ends the message loop with code.
void window_post_quit(Window& window, int code);

// Sets the lock that presenting takes; null for none.
void window_set_surface_lock(Window& window, std::mutex* lock);

// Sets what lets another thread out of a modal call that waits for the main
// thread (window_message_box, window_run_dialog): once cancelled() is true,
// such a call returns at once (a dialog with -1), and a box or dialog not yet
// shown is never shown. The main thread can then wait for that thread
// without waiting for itself. Null for none.
void window_set_call_cancel(Window& window, bool (*cancelled)());
