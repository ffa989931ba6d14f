#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/animation.h"
#include "display/geometry.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "session/course.h"
#include "session/session.h"
#include "ui/console.h"
#include "ui/help_panel.h"
#include "ui/panels.h"
#include "ui/settings_store.h"
#include "ui/task_panel.h"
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
    // The Task panel (app/task_window.h); null for none.
    TaskPanelPtr (*create_task_panel)(Window& owner, const TaskPanelHandlers& handlers) = nullptr;
    // Help beside the maze; null for none: Help's pages are then shown by
    // the window (window_show_page).
    HelpPanelFactory create_help = nullptr;
};

// The caption of the main window and of every message box.
inline constexpr const char* WINDOW_TITLE = "wscuttel";

// The field cursor of the keyboard (app/keyboard.h).
struct FieldCursor {
    int32_t x = 0;
    int32_t y = 0;
    bool placed = false;  // false: on the home field at the next key
};

// The recent maze files, newest first (app/recent.h).
struct RecentFiles {
    std::vector<std::string> files;
};

// Where the settings are remembered (app/remembered.h).
struct Remembered {
    SettingsStore* store = nullptr;
    bool first_launch = true;
};

// The run as the window shows it (app/run_view.h): what it has taken of
// the run's posts and not shown yet, the one being animated, the scuttel's
// animation and sprite; whether the trail is shown, and the place the maze
// view's description last told.
struct RunView {
    std::vector<RunPost> posts;  // taken; those from next on are still to show
    size_t next = 0;
    bool animating = false;  // the animation of posts[next] is under way
    bool pumping = false;    // the posts are being shown (a box may be open)
    int64_t taken_ms = -1;   // when the posts were last taken
    ScuttelAnimation animation;
    std::unique_ptr<Sprite> sprite;  // the scuttel's, while the run has one
    bool show_trail = true;          // View > Show Trail
    bool show_marks = true;          // View > Show Marks
    // View > Follow Scuttel: the view keeps the running scuttel in sight;
    // on at every start, off once the user scrolls during the run.
    bool follow = true;
    std::string announced_place;
    // The controller as the tool bar last showed it, and the run's maze as
    // the status bar last told it.
    std::string shown_controller;
    std::string shown_maze_words;
};

// One main window on a session: the window, its panels and console, the
// pictures it draws with, its dialogs' records, and what it remembers.
struct App {
    App(Session& shown, const WindowSystem& window_system) : session(shown), system(window_system) {}
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Session& session;
    const WindowSystem& system;
    WindowPtr window;
    PanelsPtr panels;                    // tool bar, status bar, transcript
    ConsolePtr console;                  // the controller's standard error
    TaskPanelPtr task_panel;             // the task's description, cases and results
    bool task_panel_running = false;     // whether the panel last showed a run going
    HelpPanelPtr help;                   // Getting Started and the protocol, beside the maze
    FieldGeometry geometry{1, 16 * 15};  // where the window draws the maze's fields
    std::unique_ptr<Surface> frames;     // the sprite's frame sheet, 3842
    std::unique_ptr<Surface> mask;       // and its mask, 3843
    std::unique_ptr<Surface> about;      // the About picture, 3841
    FileDialog controller_dialog{};      // keeps the last chosen program
    FileDialog maze_file_dialog{};       // keeps the last maze name and filter
    FileDialog recording_dialog{};       // keeps the last recording name and filter
    RunView run_view;
    RecentFiles recent;                     // File > Open Recent
    Remembered remembered;                  // the settings store
    FieldCursor field_cursor;               // the keyboard's field cursor
    bool help_looked = false;               // Getting Started shown in this launch
    std::string course;                     // the course's folder (Help > Course); "" for none
    std::vector<CourseExercise> exercises;  // its exercises, as the menu lists them
    FileDialog task_dialog{};               // File > Open Task...
};

// The App that a hook of the run, the animation or the window gets as its
// context.
inline App& app_of(void* context) { return *static_cast<App*>(context); }
