/*
 * Turns the Run menu's commands into calls on the run session and its engine. Start, Step and
 * Restart share start, which checks that a run is possible, clears away the player and the traces
 * of the last run, and then starts the new one. With a run active, Start and Step act on its
 * engine instead. The can functions tell whether a command applies now, and the set functions keep
 * a setting and its check mark in step.
 */
#include "app/run_menu.h"

#include <string>
#include <vector>

#include "app/app.h"
#include "app/changes.h"
#include "app/paint.h"
#include "app/player_window.h"
#include "app/resources.h"
#include "app/run_view.h"
#include "link/run.h"
#include "session/controller_command.h"
#include "ui/console.h"

namespace {

bool active(const App& app) { return run_session_active(app.session.run); }

void start(App& app, bool paused) {
    Session& session = app.session;
    if (!session.run.engine || active(app) || !session.document.maze) {
        return;
    }
    std::vector<std::string> argv;
    std::string why;
    // Checked before anything is changed: with an unusable controller command, the player, the
    // console and the maze stay as they are.
    if (!controller_argv(session.settings.controller, argv, why)) {
        if (app.window) {
            window_message_box(*app.window,
                               "The controller cannot be started: " + why +
                                   ".\n\nChoose it again with File > Select "
                                   "Scuttel.",
                               WINDOW_TITLE, MessageIcon::Error);
        }
        return;
    }
    // A real run leaves the player, with the maze as it showed it.
    player_leave(app);
    if (app.console) {
        console_open(*app.console, session.settings.controller);
    }
    const bool put_back = run_session_put_back(session);
    if (put_back) {
        changes_show_title(app, WINDOW_TITLE);
    }
    // run_session_forget_end must stay on the left of the ||: on the right it would be skipped
    // whenever put_back is true.
    if ((run_session_forget_end(session.run) || put_back) && app.window) {
        // At once: the new run draws on the fields as they are.
        main_window_paint(app);
        window_present(*app.window);
    }
    run_session_start(session, paused, argv);
    run_menu_set_follow(app, true);
    // What the start told: the menus, or why it failed.
    run_view_flush(app);
}

}  // namespace

void run_menu_start(App& app) { start(app, false); }

void run_menu_resume_or_start(App& app) {
    if (active(app)) {
        run_resume(*app.session.run.engine);
    } else {
        start(app, false);
    }
}

void run_menu_pause(App& app) {
    if (active(app)) {
        run_pause(*app.session.run.engine);
    }
}

void run_menu_step(App& app) {
    if (active(app)) {
        run_step(*app.session.run.engine);
    } else {
        // With no run active, Step starts one that is paused from the beginning.
        start(app, true);
    }
}

void run_menu_stop(App& app) {
    run_session_stop(app.session);
    run_view_flush(app);
}

void run_menu_quit(App& app) {
    run_session_quit(app.session);
    run_view_flush(app);
}

void run_menu_restart(App& app) {
    // Has to come first: while a run is active, start below returns without doing anything.
    run_menu_quit(app);
    RunSession& run = app.session.run;
    run.step_pending = false;  // the maze goes back to before it anyway
    Document& document = app.session.document;
    if (run.maze_before_run && document.maze) {
        *document.maze = *run.maze_before_run;
        // Goes back together with the maze, so the unsaved-changes mark fits the fields restored.
        // Without a kept maze, the new run starts on the present one.
        document.changed = run.start_changed;
        if (app.window) {
            window_invalidate(*app.window);
        }
    }
    start(app, false);
}

bool run_menu_can_pause(const App& app) {
    const RunSession& run = app.session.run;
    return active(app) && run.engine && run_active(*run.engine) && !run_paused(*run.engine);
}

bool run_menu_can_step(const App& app) {
    const RunSession& run = app.session.run;
    // Step is possible without a run, since it starts one; during a run it needs the pause.
    return !active(app) || (run.engine && run_active(*run.engine) && run_paused(*run.engine));
}

bool run_menu_can_stop(const App& app) {
    const RunSession& run = app.session.run;
    return run.engine && run_active(*run.engine);
}

// start calls this with true, so each new run is followed again even if the user scrolled away in
// the last.
void run_menu_set_follow(App& app, bool on) {
    app.run_view.follow = on;
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_FOLLOW_SCUTTEL, on);
    }
}

void run_menu_user_scrolled(App& app) {
    // The user looks elsewhere: the view stays there until the next run.
    if (app.run_view.follow && run_session_active(app.session.run)) {
        run_menu_set_follow(app, false);
    }
}

void run_menu_set_start_as_left(App& app, bool on) {
    app.session.settings.start_as_left = on;
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_START_AS_LEFT, on);
    }
}

void run_menu_set_pause_on_crash(App& app, bool on) {
    RunSession& run = app.session.run;
    // Kept in the session too, so the choice is not lost while there is no engine to tell.
    run.pause_on_crash = on;
    if (run.engine) {
        run_set_pause_on_crash(*run.engine, on);
    }
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_PAUSE_ON_CRASH, on);
    }
}
