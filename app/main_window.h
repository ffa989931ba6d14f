#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/keyboard.h"
#include "app/player.h"
#include "app/recent.h"
#include "app/remembered.h"
#include "app/run_window.h"
#include "app/settings.h"
#include "app/undo.h"
#include "display/animation.h"
#include "display/geometry.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "link/run.h"
#include "link/transcript.h"
#include "maze/maze.h"
#include "maze/maze_load.h"
#include "ui/console.h"
#include "ui/panels.h"
#include "ui/settings_store.h"
#include "ui/window.h"

// The window system the program runs on: how to make its main window, and
// a message box for the time before the window exists.
struct WindowSystem {
    WindowFactory create_window;
    void (*message_box)(const std::string& text, const std::string& caption, MessageIcon icon);
    // The controller's console beside the main window; null for none.
    ConsolePtr (*create_console)(Window& owner) = nullptr;
    // Where settings are remembered between launches; null for nowhere.
    SettingsStore* store = nullptr;
    // The tool bar, status bar and transcript panel; null for none.
    PanelsPtr (*create_panels)(Window& owner, const PanelsSpec& spec) = nullptr;
};

// The application's process-wide state: the one object of the program.
struct App {
    WindowPtr window;                               // the one main window
    std::unique_ptr<Maze> maze;                     // the current maze
    FieldGeometry geometry{1, 16 * 15};             // where the window draws the maze's fields
    std::unique_ptr<Surface> frames;                // the sprite's frame sheet, 3842
    std::unique_ptr<Surface> mask;                  // and its mask, 3843
    std::unique_ptr<Surface> about;                 // the About picture, 3841
    Settings settings;                              // see app/settings.h
    FileDialog controller_dialog;                   // keeps the last chosen program
    FileDialog maze_file_dialog;                    // keeps the last maze name and filter
    MazeFormat maze_file_format = MazeFormat::Maz;  // the text the maze file was read from
    RunResult result;                               // of the last run
    const WindowSystem* system;
    ProcessReaper reaper;                    // of every run's processes; outlives the run
    RunPtr run;                              // the window's run, made with the window
    ScuttelAnimation animation;              // the scuttel's animation in the window
    Sprite* sprite = nullptr;                // the scuttel's, under the run lock
    Sprite* hidden_sprite = nullptr;         // hidden by run_window_begin_drawing
    ConsolePtr console;                      // the controller's standard error
    PanelsPtr panels;                        // tool bar, status bar, transcript
    std::unique_ptr<Transcript> transcript;  // of the last run
    std::unique_ptr<Maze> maze_before_run;   // for Restart
    RunView run_view;                        // the window's view of its runs
    RecentFiles recent;                      // File > Open Recent
    Remembered remembered;                   // the settings store
    UndoHistory undo;                        // Edit > Undo and Redo
    FieldCursor field_cursor;                // the keyboard's field cursor
    bool help_looked = false;                // Getting Started shown in this launch
    std::atomic<bool> changes{false};        // unsaved changes (app/changes.h); any thread
    WindowRecordings recordings;             // the last run's recording, the player (app/player.h)
};

extern App app;

// The caption of the main window and of every message box.
inline constexpr const char* WINDOW_TITLE = "wscuttel";

// Starts the program as far as the message loop: seeds rand, creates the
// current maze from the settings, makes the drawing objects, loads the
// bitmaps, and creates and shows the main window sized to the maze. Returns
// false, after freeing what it made, on any failure; a maze that cannot be
// made is reported as "not enough memory".
bool app_start(const WindowSystem& system);

// Runs the message loop; returns the quit code.
int app_run();

// Frees the window, the drawing objects, the bitmaps and the maze.
void app_finish();

struct CommandLine;

// The whole program: start, the command line's options (when given) applied
// to the shown window, message loop, clean-up. Returns the exit status, 0
// also after a failed start.
int win_main(const WindowSystem& system, const CommandLine* options = nullptr);

// The main window's handlers.
void main_window_paint(Window& window);
void main_window_command(Window& window, int32_t id);  // then remembers
void main_window_do_command(Window& window, int32_t id);
void main_window_init_menu(Window& window);
// A mouse press at client pixel (x, y): the edit of app/mouse.h, kept for
// Undo; the keyboard's edits come here too.
void main_window_mouse_press(Window& window, MouseButton button, uint32_t modifiers, int32_t x, int32_t y);
void main_window_close(Window& window);

// Switches the menus between the idle and the running state: the commands
// that change the maze grayed or enabled, the last Actions item Stop (543)
// or Start (542). Callable from any thread.
void set_running(bool running);

// True while a run is active: from the start of its controller until the
// run has been ended.
bool app_run_active();

// Shows the message of ErrorCode code, with argument for its "%s" and
// detail (when not empty) on a line below, in a modal box captioned
// "wscuttel" with the error icon and an OK button; returns when the user has
// closed it. Callable from any thread.
void report_error(int32_t code, const std::string& argument = std::string(), const std::string& detail = std::string());

// Shows text in a modal box captioned "wscuttel" with the information
// icon; returns when the user has closed it. Main thread.
void report_message(const std::string& text);

// Sizes the main window to the maze of the settings' extents, sets the
// drawing origin (app.geometry), and invalidates the window.
void fit_window(Window& window);

// Lets the user choose the controller program; a confirmed choice becomes
// the settings' controller path, a cancel changes nothing.
void select_controller();
