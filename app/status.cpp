#include "app/status.h"

#include <string>

#include "app/app.h"
#include "app/help.h"
#include "link/diagnosis.h"
#include "link/explain.h"
#include "link/run.h"

namespace {

std::string state_text(App& app, int64_t now_ms) {
    ControllerRun& engine = *app.session.run.engine;
    // Ended as soon as the run has ended, also while its end is still
    // being shown (its Result open).
    if (!run_active(engine)) {
        switch (run_outcome(engine)) {
        case RunOutcome::Done:
            return "Ended: done";
        case RunOutcome::Error:
            return "Ended: error";
        case RunOutcome::Stopped:
        case RunOutcome::Limit:
            return "Ended: stopped";
        case RunOutcome::None:
            break;
        }
        return "Idle";
    }
    if (run_paused(engine)) {
        const int64_t held = run_held_request(engine);
        return held > 0 ? "Paused before request " + std::to_string(held) : "Pausing";
    }
    const std::string waiting = diagnosis_silence_status(run_silence(engine, now_ms));
    return waiting.empty() ? "Running" : waiting;
}

}  // namespace

std::string status_line(App& app, int64_t now_ms) {
    if (app.session.player) {
        return player_status(*app.session.player);
    }
    RunSession& run = app.session.run;
    if (!run.engine) {
        return "Idle";
    }
    const ScuttelView v = run_session_scuttel(run);
    std::string text = state_text(app, now_ms);
    // A first launch points to the first steps until they are looked at,
    // or until the first run: then the line is the run's.
    const std::string hint = help_first_launch_hint(app);
    if (!hint.empty() && !run_session_active(run) && run_outcome(*run.engine) == RunOutcome::None) {
        text += " \u00b7 " + hint;
    }
    if (v.known) {
        text += " \u00b7 (" + std::to_string(v.x) + ", " + std::to_string(v.y) + ") facing " + heading_word(v.heading) +
                " \u00b7 load " + std::to_string(v.load) + " \u00b7 corn here " + std::to_string(v.corn) +
                " \u00b7 moves " + std::to_string(v.moves) + " \u00b7 crashes " + std::to_string(v.crashes) +
                " \u00b7 delivered " + std::to_string(v.delivered) + " \u00b7 score " + std::to_string(v.score);
    }
    return text;
}

std::string status_maze_words(const App& app) {
    const Session& session = app.session;
    if (session.player) {
        return "";
    }
    return run_session_active(session.run) ? session.run.maze_words : session_next_maze_words(session);
}

std::string status_scuttel_place(App& app) {
    const Maze* maze = app.session.document.maze.get();
    const RunSession& run = app.session.run;
    if (!run_session_active(run) || maze == nullptr || !run.scuttel_present) {
        return "";
    }
    const ScuttelView v = run_session_scuttel(run);
    // The run counts from home; the maze's fields from the bottom left.
    const int64_t x = int64_t{maze->home_x} + v.x;
    const int64_t y = int64_t{maze->home_y} + v.y;
    return "The scuttel is on field " + std::to_string(x) + ", " + std::to_string(y) + ", facing " +
           heading_word(v.heading) + ".";
}
