#include "app/main_window.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/changes.h"
#include "app/command_line.h"
#include "app/controller_choice.h"
#include "app/dialogs.h"
#include "app/help.h"
#include "app/keyboard.h"
#include "app/maze_files.h"
#include "app/mouse.h"
#include "app/player.h"
#include "app/recent.h"
#include "app/remembered.h"
#include "app/resources.h"
#include "app/run_window.h"
#include "app/settings.h"
#include "app/undo.h"
#include "app/view.h"
#include "base/error_code.h"
#include "display/bitmap.h"
#include "display/draw.h"
#include "display/geometry.h"

App app;

namespace {

// The commands that change the maze or its files: grayed during a run.
constexpr int32_t MAZE_COMMANDS[] = {
    CMD_RELOAD_MAZE, CMD_LOAD_MAZE,      CMD_SAVE_MAZE, CMD_SAVE_MAZE_AS, CMD_SELECT_SCUTTEL, CMD_SET_MAZE_SIZE,
    CMD_CLEAR_MAZE,  CMD_RANDOMIZE_MAZE, CMD_UNDO,      CMD_REDO,         CMD_OPEN_RECORDING, CMD_SAVE_RECORDING,
};

// The commands that may change the maze: each is one step of Undo.
bool changes_maze(int32_t id) {
    return id == CMD_RELOAD_MAZE || id == CMD_LOAD_MAZE || id == CMD_SET_MAZE_SIZE || id == CMD_CLEAR_MAZE ||
           id == CMD_RANDOMIZE_MAZE || (id >= CMD_RECENT_FIRST && id < CMD_RECENT_FIRST + 8);
}

// Undo or Redo put back a maze: the window takes its size and shows it.
void show_put_back(Window& window) {
    app.settings.xext = app.maze->xext;
    app.settings.yext = app.maze->yext;
    changes_mark();  // what was put back is not what the file holds
    run_window_forget_end();
    fit_window(window);
}

}  // namespace

void main_window_mouse_press(Window&, MouseButton button, uint32_t modifiers, int32_t x, int32_t y) {
    // An edit leaves the player, on the maze as it showed it; the last
    // run's trail and scuttel go with the first edit.
    player_leave();
    const bool repaint = run_window_forget_end();
    // Editing draws on the window surface, which the end of a run may still
    // be drawing on (taking the scuttel away) just after the run went idle.
    run_window_begin_drawing();
    const bool idle = !app_run_active();
    std::unique_ptr<Maze> before = idle && app.maze ? std::make_unique<Maze>(*app.maze) : nullptr;
    on_mouse_press(button, modifiers, x, y);
    if (before) {
        undo_step(*before, *app.maze);
    }
    run_window_end_drawing();
    if (repaint && app.window) {
        window_invalidate(*app.window);
    }
}

namespace {

void controller_dialog_init(FileDialog& dialog) {
    dialog.title = "Select Scuttel Program";
    dialog.filters = {{"scuttel (executable files)", "", true}, {"all files (*)", "*", false}};
    dialog.filter_index = 0;
    dialog.file_name.clear();
    dialog.default_extension.clear();  // programs have no extension here
    dialog.must_exist = FileMustExist::File;
    dialog.saving = false;
}

}  // namespace

bool app_run_active() { return run_window_active(); }

bool app_start(const WindowSystem& system) {
    app.system = &system;
    app.result = RunResult();
    changes_clear();
    undo_clear();
    // The window class of other systems has no counterpart: the window
    // below gets its white background, arrow cursor and menu directly.
    std::srand(static_cast<unsigned>(static_cast<uint32_t>(std::time(nullptr))));

    app.maze = maze_create(app.settings.xext, app.settings.yext);
    if (!app.maze) {
        report_error(ERROR_NO_MEMORY);
        return false;
    }
    app.geometry = field_geometry(app.settings.yext);

    app.frames = bitmap_load(BITMAP_FRAMES);
    app.mask = bitmap_load(BITMAP_MASK);
    app.about = bitmap_load(BITMAP_ABOUT);
    controller_dialog_init(app.controller_dialog);
    maze_files_init();
    remembered_set_store(system.store);
    remembered_restore_settings();
    if (!app.frames || !app.mask) {
        app_finish();
        return false;
    }

    WindowSpec spec;
    spec.title = WINDOW_TITLE;
    spec.menu = &resource_menu();
    spec.x = 30;
    spec.y = 30;
    int64_t width = 0;
    int64_t height = 0;
    field_picture_size(app.settings.xext, app.settings.yext, width, height);
    spec.client_width = static_cast<int32_t>(width);
    spec.client_height = static_cast<int32_t>(height);
    spec.handlers.context = &app;
    spec.handlers.paint = [](void*, Window& window) { main_window_paint(window); };
    spec.handlers.command = [](void*, Window& window, int32_t id) { main_window_command(window, id); };
    spec.handlers.mouse_press = [](void*, Window& window, MouseButton button, uint32_t modifiers, int32_t x,
                                   int32_t y) { main_window_mouse_press(window, button, modifiers, x, y); };
    spec.handlers.key_press = [](void*, Window& window, WindowKey key, uint32_t modifiers) {
        on_key_press(window, key, modifiers);
    };
    // A maze file dropped on the window opens as a recent one does.
    spec.handlers.drop_file = [](void*, Window&, const std::string& path) {
        std::unique_ptr<Maze> before = app.maze && !app_run_active() ? std::make_unique<Maze>(*app.maze) : nullptr;
        if (open_maze_file(path) && before) {
            undo_step(*before, *app.maze);
        }
        keyboard_refresh();
        remembered_keep();
    };
    spec.handlers.init_menu = [](void*, Window& window) { main_window_init_menu(window); };
    spec.handlers.close = [](void*, Window& window) { main_window_close(window); };
    app.window = system.create_window(spec);
    if (!app.window) {
        app_finish();
        return false;
    }
    if (system.create_console != nullptr) {
        app.console = system.create_console(*app.window);
    }
    run_window_create_panels();
    remembered_restore_panels();
    if (!run_window_init()) {
        report_error(ERROR_NO_MEMORY);
        app_finish();
        return false;
    }
    recent_show_in_menu();
    keyboard_reset();
    keyboard_announce();
    help_reset();
    remembered_restore_window(*app.window);
    // The first paint comes with showing.
    window_show(*app.window);
    return true;
}

int app_run() { return app.window ? window_run(*app.window) : 0; }

void app_finish() {
    if (app.window) {
        remembered_keep();
    }
    remembered_set_store(nullptr);
    // A run still going (the program is leaving without Quit) is abandoned
    // before the window and the bitmaps it draws with go.
    run_window_finish();
    app.panels.reset();
    app.console.reset();
    app.window.reset();
    app.frames.reset();
    app.mask.reset();
    app.about.reset();
    app.maze.reset();
}

int win_main(const WindowSystem& system, const CommandLine* options) {
    if (!app_start(system)) {
        return 0;
    }
    if (options != nullptr) {
        command_line_apply(*options);
    }
    int code = app_run();
    app_finish();
    return code;
}

void main_window_paint(Window& window) {
    // During a run the reader draws the scuttel on the same surface: the
    // run lock keeps it out while the scuttel is taken away, every field is
    // drawn and the scuttel put back where it stood.
    run_window_begin_drawing();
    if (app.maze && window.surface) {
        // Only what the window holds of a large maze.
        paint_visible_fields(*window.surface, *app.maze);
        run_window_draw_overlay(*window.surface);
    }
    run_window_end_drawing();
    window_set_title(window, changes_title(WINDOW_TITLE));
}

void main_window_command(Window& window, int32_t id) {
    // A new maze, or a changed one: the last run's trail and scuttel go.
    std::unique_ptr<Maze> before;
    if ((changes_maze(id) || id == CMD_UNDO || id == CMD_REDO) && !app_run_active()) {
        player_leave();  // the maze is being changed: the player shows it no more
    }
    if (changes_maze(id) && app.maze && !app_run_active()) {
        if (run_window_forget_end()) {
            window_invalidate(window);
        }
        run_window_keep_run_step();
        before = std::make_unique<Maze>(*app.maze);
    }
    main_window_do_command(window, id);
    if (before && app.maze) {
        undo_step(*before, *app.maze);
    }
    keyboard_refresh();
    remembered_keep();
}

void main_window_do_command(Window& window, int32_t id) {
    // While a recording plays, the Run menu's commands are the player's.
    if (player_command(id)) {
        return;
    }
    switch (id) {
    case CMD_OPEN_RECORDING:
        player_open_file();
        break;
    case CMD_SAVE_RECORDING:
        window_recording_save();
        break;
    case CMD_RELOAD_MAZE:
        if (changes_settle() && maze_file_command(0) == 0) {
            fit_window(window);
        }
        break;
    case CMD_LOAD_MAZE:
        if (changes_settle() && maze_file_command(2) == 0) {
            fit_window(window);
        }
        break;
    case CMD_SAVE_MAZE:
    case CMD_SAVE_MAZE_AS:
        if (maze_file_command(id == CMD_SAVE_MAZE ? 1 : 3) == 0) {
            window_set_title(window, changes_title(WINDOW_TITLE));
        }
        break;
    case CMD_SELECT_SCUTTEL:
        select_controller();
        break;
    case CMD_QUIT:
        // A running controller is ended here, without a Result dialog; the
        // close that follows finds no run.
        run_window_quit();
        main_window_close(window);
        break;
    case CMD_REDRAW:
        window_invalidate(window);
        break;
    case CMD_SET_MAZE_SIZE:
        if (changes_settle() && run_dialog(DLG_SET_MAZE_SIZE, size_dialog_proc) == 0) {
            changes_mark();
            fit_window(window);
        }
        break;
    case CMD_CLEAR_MAZE:
        if (changes_settle()) {
            maze_generate(*app.maze, nullptr, 0.0f, 0, 0);
            changes_mark();
            window_invalidate(window);
        }
        break;
    case CMD_RANDOMIZE_MAZE:
        if (changes_settle() && run_dialog(DLG_RANDOMIZE_MAZE, randomize_dialog_proc) == 0) {
            changes_mark();
            window_invalidate(window);
        }
        break;
    case CMD_SET_SPEED:
        run_dialog(DLG_SET_SPEED, speed_dialog_proc);
        break;
    case CMD_START_SCUTTEL:
        run_window_start();
        break;
    case CMD_STOP_SCUTTEL:
        run_window_stop();
        break;
    case CMD_RECENT_FIRST + 0:
    case CMD_RECENT_FIRST + 1:
    case CMD_RECENT_FIRST + 2:
    case CMD_RECENT_FIRST + 3:
    case CMD_RECENT_FIRST + 4:
    case CMD_RECENT_FIRST + 5:
    case CMD_RECENT_FIRST + 6:
    case CMD_RECENT_FIRST + 7:
        recent_open(id - CMD_RECENT_FIRST);
        break;
    case CMD_UNDO:
    case CMD_REDO:
        if (!app_run_active() && app.maze) {
            run_window_keep_run_step();
            if (id == CMD_UNDO ? undo_undo(*app.maze) : undo_redo(*app.maze)) {
                show_put_back(window);
            }
        }
        break;
    case CMD_RUN_START:
        run_window_resume_or_start();
        break;
    case CMD_RUN_PAUSE:
        run_window_pause();
        break;
    case CMD_RUN_STEP:
        run_window_step();
        break;
    case CMD_RUN_STOP:
        run_window_stop();
        break;
    case CMD_RUN_RESTART:
        run_window_restart();
        break;
    case CMD_PAUSE_ON_CRASH:
        if (app.panels) {
            // The window toggled the check mark itself; the run follows it.
            run_window_set_pause_on_crash(panels_checked(*app.panels, CMD_PAUSE_ON_CRASH));
        }
        break;
    case CMD_SHOW_TRAIL:
        if (app.panels) {
            run_window_set_show_trail(panels_checked(*app.panels, CMD_SHOW_TRAIL));
        }
        break;
    case CMD_VIEW_CONSOLE:
    case CMD_VIEW_TRANSCRIPT:
        if (app.panels) {
            const PanelKind kind = id == CMD_VIEW_CONSOLE ? PanelKind::Console : PanelKind::Transcript;
            panels_show(*app.panels, kind, !panels_shown(*app.panels, kind));
        }
        break;
    case CMD_ZOOM_IN:
    case CMD_ZOOM_OUT:
    case CMD_ACTUAL_SIZE:
    case CMD_FIT_TO_WINDOW:
        zoom_command(window, id);
        break;
    case CMD_GETTING_STARTED:
    case CMD_PROTOCOL:
        help_show(window, id);
        break;
    case CMD_ABOUT:
        run_dialog(DLG_ABOUT, about_dialog_proc, app.about.get());
        break;
    default:
        break;
    }
}

void main_window_init_menu(Window& window) { window_set_title(window, changes_title(WINDOW_TITLE)); }

void main_window_close(Window& window) {
    // An active run ends as Stop ends it, Result dialog included; the corn
    // it moved counts as a change to save.
    run_window_stop();
    if (!changes_settle()) {
        return;
    }
    window_post_quit(window, 0);
}

void set_running(bool running) {
    if (!app.window) {
        return;
    }
    Window& window = *app.window;
    for (int32_t id : MAZE_COMMANDS) {
        window_enable_menu_item(window, id, !running);
    }
    window_enable_menu_item(window, CMD_OPEN_RECENT, !running && recent_any());
    // Each call formats into its own text, so a title being formatted on
    // another thread is never overwritten.
    std::string text = resource_string(running ? STR_STOP_SCUTTEL : STR_START_SCUTTEL, 80);
    window_set_menu_item(window, running ? CMD_START_SCUTTEL : CMD_STOP_SCUTTEL,
                         running ? CMD_STOP_SCUTTEL : CMD_START_SCUTTEL, text);
}

void report_error(int32_t code, const std::string& argument, const std::string& detail) {
    std::string text = error_text(code, argument);
    if (!detail.empty()) {
        text += "\n" + detail;
    }
    if (app.window) {
        window_message_box(*app.window, text, WINDOW_TITLE, MessageIcon::Error);
    } else if (app.system != nullptr && app.system->message_box != nullptr) {
        app.system->message_box(text, WINDOW_TITLE, MessageIcon::Error);
    }
}

void report_message(const std::string& text) {
    if (app.window) {
        window_message_box(*app.window, text, WINDOW_TITLE, MessageIcon::Information);
    }
}

void fit_window(Window& window) {
    int64_t wide = 0;
    int64_t high = 0;
    field_picture_size(app.settings.xext, app.settings.yext, wide, high);
    auto width = static_cast<int32_t>(wide);
    auto height = static_cast<int32_t>(high);
    app.geometry = field_geometry(app.settings.yext);
    window_set_client_size(window, width, height);
    int32_t got_width = 0;
    int32_t got_height = 0;
    window_client_size(window, got_width, got_height);
    if (got_width != width || got_height != height) {
        // Once more, as a menu bar that wrapped may have taken some height.
        window_set_client_size(window, width, height);
    }
    window_invalidate(window);
}

void select_controller() { controller_choose(); }
