#include "app/tick.h"

#include <string>

#include "app/app.h"
#include "app/keyboard.h"
#include "app/player_window.h"
#include "app/run_panels.h"
#include "app/status.h"
#include "app/task_window.h"
#include "display/draw.h"
#include "link/diagnosis.h"
#include "link/run.h"
#include "ui/console.h"
#include "ui/panels.h"

void window_tick(App& app, int64_t now_ms) {
    Session& session = app.session;
    RunSession& run = session.run;
    run_session_keep_step(session);
    if (run.engine) {
        recorder_settle(run.recorder, *run.engine);
    }
    player_window_tick(app, now_ms);
    task_window_tick(app, now_ms);
    Silence silence;
    if (run_session_active(run) && run.engine && run_silence_due(*run.engine, now_ms, silence)) {
        const std::string hint = diagnosis_silence(silence);
        run.transcript.note(hint);
        if (app.panels) {
            panels_transcript_changed(*app.panels, false);
        }
        if (app.console) {
            console_note(*app.console, hint);
        }
    }
    // The view follows the scuttel: once it comes within two fields of the
    // view's edge, the view puts it in the middle.
    const Maze* maze = session.document.maze.get();
    if (app.run_view.follow && app.window && run_session_active(run) && run.scuttel_present && maze != nullptr) {
        const ScuttelView v = run_session_scuttel(run);
        const int64_t x = int64_t{maze->home_x} + v.x, y = int64_t{maze->home_y} + v.y;
        if (x >= 0 && y >= 0 && x < maze->xext && y < maze->yext) {
            window_follow(*app.window, draw_cell_bounds(app.geometry, static_cast<int32_t>(x), static_cast<int32_t>(y)),
                          2 * 16);
        }
    }
    // A screen reader follows the scuttel through the maze view's
    // description, told again only when the place has changed.
    const std::string place = status_scuttel_place(app);
    if (place != app.run_view.announced_place) {
        app.run_view.announced_place = place;
        keyboard_announce(app);
    }
    if (app.panels) {
        panels_set_status(*app.panels, status_line(app, now_ms));
        run_panels_show_maze_and_controller(app);
    }
}
