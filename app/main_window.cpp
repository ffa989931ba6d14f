/*
 * Starts the app, routes the window's events to the parts that handle them, and takes it all down
 * again. Menu commands enter at main_window_command, which wraps do_command: where the maze may
 * change, it leaves the player and copies the maze first, and adds an Undo step afterwards. Mouse
 * and key presses go straight to their own handlers. app_start makes the document, then the
 * window, then the panels on it; app_run stays in the window's event loop until a quit is posted;
 * app_finish releases things and also clears up after a start that fails later than the document.
 */
#include "app/main_window.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/changes.h"
#include "app/controller_choice.h"
#include "app/dialogs.h"
#include "app/edit.h"
#include "app/help.h"
#include "app/keyboard.h"
#include "app/maze_files.h"
#include "app/messages.h"
#include "app/paint.h"
#include "app/player_window.h"
#include "app/recent.h"
#include "app/remembered.h"
#include "app/resources.h"
#include "app/run_menu.h"
#include "app/run_panels.h"
#include "app/run_view.h"
#include "app/task_window.h"
#include "app/view.h"
#include "base/error_code.h"
#include "display/bitmap.h"
#include "display/draw.h"
#include "display/geometry.h"

namespace {

// The commands that may change the maze: each is one step of Undo.
bool changes_maze(int32_t id) {
    // CMD_RECENT_FIRST + 7 is the last recent file that counts, + 8 is past the end. Undo and Redo
    // are left out on purpose: they move along the steps and must not add one.
    return id == CMD_RELOAD_MAZE || id == CMD_LOAD_MAZE || id == CMD_SET_MAZE_SIZE || id == CMD_CLEAR_MAZE ||
           id == CMD_RANDOMIZE_MAZE || (id >= CMD_RECENT_FIRST && id < CMD_RECENT_FIRST + 8);
}

// Undo or Redo put back a maze: the window takes its size and shows it.
void show_put_back(App& app) {
    app.session.document.changed = true;  // what was put back is not what the file holds
    // main_window_command does this only for the commands of changes_maze, so Undo and Redo need
    // it here, once a maze was really put back.
    run_session_forget_end(app.session.run);
    fit_window(app, false);  // the view stays where the user was at work
}

void controller_dialog_init(FileDialog& dialog) {
    dialog.title = "Select Scuttel Program";
    dialog.filters = {{"scuttel (programs and scripts)", "", true}, {"all files (*)", "*", false}};
    dialog.filter_index = 0;
    dialog.file_name.clear();
    dialog.default_extension.clear();  // programs have no extension here
    dialog.must_exist = FileMustExist::File;
    dialog.saving = false;
}

void do_command(App& app, int32_t id) {
    // While a recording plays, the Run menu's commands are the player's.
    if (player_command(app, id)) {
        return;
    }
    Document& document = app.session.document;
    const bool running = run_session_active(app.session.run);
    switch (id) {
    case CMD_OPEN_RECORDING:
        player_open_file(app);
        break;
    case CMD_SAVE_RECORDING:
        recording_save_command(app);
        break;
    case CMD_RELOAD_MAZE:
        // The order of the condition matters: unsaved changes are settled before the file replaces
        // the maze, and false from either call leaves the window's size alone.
        if (changes_settle(app) && maze_file_reload(app)) {
            fit_window(app);
        }
        break;
    case CMD_LOAD_MAZE:
        if (changes_settle(app) && maze_file_load(app)) {
            fit_window(app);
        }
        break;
    case CMD_SAVE_MAZE:
    case CMD_SAVE_MAZE_AS:
        // The title is refreshed only after a save that succeeded, so a cancelled or failed one
        // leaves it as it was.
        if (id == CMD_SAVE_MAZE ? maze_file_save(app) : maze_file_save_as(app)) {
            changes_show_title(app, WINDOW_TITLE);
        }
        break;
    case CMD_SELECT_SCUTTEL:
        controller_choose(app);
        break;
    case CMD_OPEN_TASK:
        task_window_open_dialog(app);
        break;
    case CMD_VIEW_TASK:
        // This command and those for the console and the transcript flip what is shown now. A
        // panel that was not made is null, and its command does nothing.
        if (app.task_panel) {
            task_window_show_panel(app, !app.task_panel->shown());
        }
        break;
    case CMD_QUIT:
        // A running controller is ended here, without a Result dialog; the
        // close that follows finds no run.
        run_menu_quit(app);
        main_window_close(app);
        break;
    case CMD_REDRAW:
        if (app.window) {
            window_invalidate(*app.window);
        }
        break;
    case CMD_SET_MAZE_SIZE:
        // Result 0 is the dialog carried through; with another result the document is not marked
        // as changed and the window is not refitted.
        if (changes_settle(app) && run_dialog(app, DLG_SET_MAZE_SIZE, size_dialog_proc) == 0) {
            document.changed = true;
            fit_window(app);
        }
        break;
    case CMD_CLEAR_MAZE:
        if (changes_settle(app)) {
            maze_generate(*document.maze, nullptr, 0.0f, 0, 0);
            document.changed = true;
            window_invalidate(*app.window);
        }
        break;
    case CMD_RANDOMIZE_MAZE:
        if (changes_settle(app) && run_dialog(app, DLG_RANDOMIZE_MAZE, randomize_dialog_proc) == 0) {
            document.changed = true;
            window_invalidate(*app.window);
        }
        break;
    case CMD_SET_SPEED:
        if (run_dialog(app, DLG_SET_SPEED, speed_dialog_proc) == 0) {
            run_panels_show_speed(app);
        }
        break;
    case CMD_START_SCUTTEL:
        run_menu_start(app);
        break;
    case CMD_STOP_SCUTTEL:
        run_menu_stop(app);
        break;
    case CMD_RECENT_FIRST + 0:
    case CMD_RECENT_FIRST + 1:
    case CMD_RECENT_FIRST + 2:
    case CMD_RECENT_FIRST + 3:
    case CMD_RECENT_FIRST + 4:
    case CMD_RECENT_FIRST + 5:
    case CMD_RECENT_FIRST + 6:
    case CMD_RECENT_FIRST + 7:
        // The difference is the place in the list, from 0 to 7. The copy for Undo was already
        // taken by main_window_command.
        maze_file_open_recent(app, id - CMD_RECENT_FIRST);
        break;
    case CMD_UNDO:
    case CMD_REDO:
        // An active run is working on the maze, so nothing may be put back under it.
        if (!running && document.maze) {
            run_session_keep_step(app.session);
            if (id == CMD_UNDO ? undo_undo(document.undo, *document.maze) : undo_redo(document.undo, *document.maze)) {
                show_put_back(app);
            }
        }
        break;
    case CMD_RUN_START:
        run_menu_resume_or_start(app);
        break;
    case CMD_RUN_PAUSE:
        run_menu_pause(app);
        break;
    case CMD_RUN_STEP:
        run_menu_step(app);
        break;
    case CMD_RUN_STOP:
        run_menu_stop(app);
        break;
    case CMD_RUN_RESTART:
        run_menu_restart(app);
        break;
    case CMD_PAUSE_ON_CRASH:
        run_menu_set_pause_on_crash(app, !app.session.run.pause_on_crash);
        break;
    case CMD_START_AS_LEFT:
        run_menu_set_start_as_left(app, !app.session.settings.start_as_left);
        break;
    case CMD_SHOW_TRAIL:
        view_set_show_trail(app, !app.run_view.show_trail);
        break;
    case CMD_SHOW_MARKS:
        view_set_show_marks(app, !app.run_view.show_marks);
        break;
    case CMD_FOLLOW_SCUTTEL:
        run_menu_set_follow(app, !app.run_view.follow);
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
        if (app.window) {
            zoom_command(*app.window, id);
        }
        break;
    case CMD_COURSE_FIRST + 0:
    case CMD_COURSE_FIRST + 1:
    case CMD_COURSE_FIRST + 2:
    case CMD_COURSE_FIRST + 3:
    case CMD_COURSE_FIRST + 4:
    case CMD_COURSE_FIRST + 5:
    case CMD_COURSE_FIRST + 6:
    case CMD_COURSE_FIRST + 7:
    case CMD_COURSE_FIRST + 8:
    case CMD_COURSE_FIRST + 9:
    case CMD_COURSE_FIRST + 10:
    case CMD_COURSE_FIRST + 11:
    case CMD_COURSE_FIRST + 12:
    case CMD_COURSE_FIRST + 13:
    case CMD_COURSE_FIRST + 14:
    case CMD_COURSE_FIRST + 15:
        task_window_open_exercise(app, id - CMD_COURSE_FIRST);
        break;
    case CMD_GETTING_STARTED:
    case CMD_PROTOCOL:
        help_show(app, id);
        break;
    case CMD_ABOUT:
        run_dialog(app, DLG_ABOUT, about_dialog_proc, app.about.get());
        break;
    default:
        break;
    }
}

// A maze file dropped on the window opens as a recent one does.
void drop_file(App& app, const std::string& path) {
    Document& document = app.session.document;
    const bool idle = !run_session_active(app.session.run);
    // A drop does not pass through main_window_command, so the copy, the Undo step and the two
    // calls at the end are done here. During a run there is no copy and hence no step.
    std::unique_ptr<Maze> before = document.maze && idle ? std::make_unique<Maze>(*document.maze) : nullptr;
    if (maze_file_open(app, path) && before) {
        undo_step(document.undo, *before, *document.maze);
    }
    keyboard_refresh(app);
    remembered_keep(app);
}

WindowHandlers handlers_of(App& app) {
    WindowHandlers handlers;
    // The handlers capture nothing and reach the app through this pointer alone, so the App must
    // stay at its address for as long as the window can call them.
    handlers.context = &app;
    handlers.paint = [](void* context, Window&) { main_window_paint(app_of(context)); };
    handlers.command = [](void* context, Window&, int32_t id) { main_window_command(app_of(context), id); };
    handlers.mouse_press = [](void* context, Window&, MouseButton button, uint32_t modifiers, int32_t x, int32_t y) {
        edit_press(app_of(context), button, modifiers, x, y);
    };
    handlers.key_press = [](void* context, Window&, WindowKey key, uint32_t modifiers) {
        on_key_press(app_of(context), key, modifiers);
    };
    handlers.drop_file = [](void* context, Window&, const std::string& path) { drop_file(app_of(context), path); };
    handlers.init_menu = [](void* context, Window&) { main_window_init_menu(app_of(context)); };
    handlers.close = [](void* context, Window&) { main_window_close(app_of(context)); };
    handlers.wake = [](void* context, Window&) { run_view_wake(app_of(context)); };
    handlers.timer = [](void* context, Window&) { run_view_timer(app_of(context)); };
    handlers.scrolled = [](void* context, Window&) { run_menu_user_scrolled(app_of(context)); };
    handlers.focused = [](void* context, Window&) { keyboard_show_cursor(app_of(context)); };
    return handlers;
}

}  // namespace

bool app_start(App& app) {
    Session& session = app.session;
    // The window class of other systems has no counterpart: the window
    // below gets its white background, arrow cursor and menu directly.
    std::srand(static_cast<unsigned>(static_cast<uint32_t>(std::time(nullptr))));

    // Comes first because the geometry and the window's size are taken from its maze. On failure
    // nothing else has been made yet, so app_finish is not called.
    if (!document_start(session.document, FIRST_MAZE_WIDTH, FIRST_MAZE_HEIGHT)) {
        report_error(app, ERROR_NO_MEMORY);
        return false;
    }
    const Maze& maze = *session.document.maze;
    app.geometry = field_geometry(maze.yext);

    app.frames = bitmap_load(BITMAP_FRAMES);
    app.mask = bitmap_load(BITMAP_MASK);
    app.about = bitmap_load(BITMAP_ABOUT);
    controller_dialog_init(app.controller_dialog);
    maze_files_init(app);
    // The store must be set before the settings are restored from it.
    remembered_set_store(app, app.system.store);
    remembered_restore_settings(app);
    // The two bitmaps the maze is drawn with are required; the one for the About dialog may be
    // missing, and the start still goes on.
    if (!app.frames || !app.mask) {
        app_finish(app);
        return false;
    }

    WindowSpec spec;
    spec.title = WINDOW_TITLE;
    spec.menu = &resource_menu();
    spec.x = 30;
    spec.y = 30;
    int64_t width = 0;
    int64_t height = 0;
    field_picture_size(maze.xext, maze.yext, width, height);
    spec.client_width = static_cast<int32_t>(width);
    spec.client_height = static_cast<int32_t>(height);
    spec.handlers = handlers_of(app);
    app.window = app.system.create_window(spec);
    if (!app.window) {
        app_finish(app);
        return false;
    }
    // A null entry in the system means it offers no console; app.console then stays empty, which
    // is no failure.
    if (app.system.create_console != nullptr) {
        app.console = app.system.create_console(*app.window);
    }
    // They are off and on at each start, as the menu shows them.
    app.session.run.pause_on_crash = false;
    app.run_view.show_trail = true;
    view_set_show_marks(app, true);
    run_panels_create(app);
    task_window_init(app);
    help_create_panel(app);
    // Follows the calls that make the panels, since only a panel that exists can be put back as it
    // was.
    remembered_restore_panels(app);
    // The last step that can fail. By now the window exists, so app_finish has that to take down
    // as well.
    if (!run_view_init(app)) {
        report_error(app, ERROR_NO_MEMORY);
        app_finish(app);
        return false;
    }
    recent_show_in_menu(app);
    keyboard_reset(app);
    // With the cursor just reset, the window's first words name the maze and not a field.
    keyboard_announce(app);
    help_reset(app);
    remembered_restore_window(app);
    // The first paint comes with showing; the home field is in sight.
    window_show(*app.window);
    view_show_home(app);
    task_window_restore(app);
    return true;
}

int app_run(App& app) { return app.window ? window_run(*app.window) : 0; }

void app_finish(App& app) {
    if (app.window) {
        // Only with a window: a start that failed before it was made must not replace what earlier
        // sessions left in the store.
        remembered_keep(app);
    }
    // Detached after the keep above and before the teardown below, so that the closing of panels
    // cannot be remembered as the user's choice.
    remembered_set_store(app, nullptr);
    // A run still going (the program is leaving without Quit) is abandoned
    // before the window and the bitmaps it draws with go.
    run_view_finish(app);
    // The panels and the console go before the window they were made on. Resetting an empty
    // pointer does nothing, so this also serves a start that got only part of the way.
    app.panels.reset();
    app.console.reset();
    app.window.reset();
    app.frames.reset();
    app.mask.reset();
    app.about.reset();
}

void main_window_command(App& app, int32_t id) {
    // A new maze, or a changed one: the last run's trail and scuttel go.
    Document& document = app.session.document;
    // Read once, before the command runs, since the command itself may start or end a run.
    const bool running = run_session_active(app.session.run);
    std::unique_ptr<Maze> before;
    if ((changes_maze(id) || id == CMD_UNDO || id == CMD_REDO) && !running) {
        player_leave(app);  // the maze is being changed: the player shows it no more
    }
    RunSession& run = app.session.run;
    const bool was_edited = run.maze_edited;
    // Tells a Load of another file that holds an equal maze from a cancelled Load: maze_same alone
    // would treat the two alike, yet the first is a new maze for the next run.
    const std::string file_before = document.file;
    if (changes_maze(id) && document.maze && !running) {
        // True means there was an ended run to forget, whose trail and scuttel are still on the
        // picture, so it is painted again.
        if (run_session_forget_end(run) && app.window) {
            window_invalidate(*app.window);
        }
        run_session_keep_step(app.session);
        // A full copy, because do_command may change the maze in place, as Clear does. During a
        // run no copy is made, and so no step is added below.
        before = std::make_unique<Maze>(*document.maze);
    }
    do_command(app, id);
    if (before && document.maze) {
        undo_step(document.undo, *before, *document.maze);
        // A command that changed nothing after all (Load cancelled) leaves
        // the next run's maze as it was.
        if (maze_same(*before, *document.maze) && document.file == file_before) {
            run.maze_edited = was_edited;
        }
    }
    // Done after every command, whether or not it changed the maze; a cursor left outside a
    // smaller maze is brought back in here.
    keyboard_refresh(app);
    remembered_keep(app);
}

void main_window_init_menu(App& app) { changes_show_title(app, WINDOW_TITLE); }

void main_window_close(App& app) {
    // The run ends before the question about unsaved changes, so it stays ended even when the
    // answer keeps the window open.
    run_menu_stop(app);
    if (!changes_settle(app)) {
        return;
    }
    if (app.window) {
        // This only ends the event loop of app_run; the window itself lives on until app_finish,
        // which still needs it to remember its state.
        window_post_quit(*app.window, 0);
    }
}
