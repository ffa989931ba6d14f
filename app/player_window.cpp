/*
 * Saves the last run's recording and replays a recording in the window. A loaded Player sits in
 * app.session.player, and that pointer is the switch the rest depends on: menu commands, slider
 * jumps and ticks do nothing while it is null. Opening moves a new Player in; leaving copies its
 * maze into the document and destroys it. Whatever changes the shown request ends in show_state,
 * which brings window and panels up to date.
 */
#include "app/player_window.h"

#include <memory>
#include <string>
#include <utility>

#include "app/app.h"
#include "app/changes.h"
#include "app/messages.h"
#include "app/resources.h"
#include "app/view.h"
#include "base/error_code.h"
#include "link/run.h"
#include "os/safe_save.h"
#include "ui/panels.h"

namespace {

// One dialog object in App serves both opening and saving. The filters are filled in while empty,
// so the filter index and file name it holds survive later calls; the mode, the existence check
// and the title are set on each call.
FileDialog& recording_dialog(App& app, bool saving) {
    FileDialog& dialog = app.recording_dialog;
    if (dialog.filters.empty()) {
        dialog.filters = {{"recording (*.scuttelrec)", "*.scuttelrec", false}, {"all files (*)", "*", false}};
        dialog.filter_index = 0;
        dialog.default_extension = "scuttelrec";
    }
    dialog.saving = saving;
    dialog.must_exist = saving ? FileMustExist::Path : FileMustExist::File;
    dialog.title = saving ? "Save Recording" : "Open Recording";
    return dialog;
}

// Shows the player's state: its maze, trail and scuttel (app/paint.h), the
// position and the status line.
void show_state(App& app) {
    // Needs an open player: callers have tested the pointer or just set it. Window and panels are
    // each optional.
    const Player& p = *app.session.player;
    if (app.window) {
        window_invalidate(*app.window);
    }
    if (app.panels) {
        panels_set_position(*app.panels, static_cast<int64_t>(player_length(p)),
                            static_cast<int64_t>(player_position(p)));
        panels_transcript_changed(*app.panels, false);
        panels_set_status(*app.panels, player_status(p));
    }
}

}  // namespace

void recording_save_command(App& app) {
    RunSession& run = app.session.run;
    // Comes before the tests below, because run.recorder.kept is read after it.
    if (run.engine) {
        recorder_settle(run.recorder, *run.engine);
    }
    if (!app.window || run_session_active(run)) {
        return;
    }
    if (!run.recorder.kept) {
        report_message(app, "No run has been recorded yet: start one, then save its recording.");
        return;
    }
    FileDialog& dialog = recording_dialog(app, true);
    if (!window_open_file(*app.window, dialog)) {
        return;
    }
    const std::string name = dialog.file_name;
    const int32_t code = recorder_save_as(run.recorder, name);
    // This code means the source could not be read, so the message names the temporary recording
    // and not the file the user chose.
    if (code == ERROR_READ_FILE) {
        report_error(app, ERROR_READ_FILE, "the temporary recording");
    } else if (code != SAFE_SAVE_OK) {
        report_error(app, code, name);
    }
}

void player_open_file(App& app) {
    // changes_settle stands last so that the user is not asked about unsaved changes when opening
    // is ruled out anyway.
    if (!app.window || run_session_active(app.session.run) || !changes_settle(app)) {
        return;
    }
    FileDialog& dialog = recording_dialog(app, false);
    if (window_open_file(*app.window, dialog)) {
        player_open_path(app, dialog.file_name);
    }
}

bool player_open_path(App& app, const std::string& path) {
    Session& session = app.session;
    if (run_session_active(session.run)) {
        return false;
    }
    std::string error;
    // Loaded into a local first: when it fails, the open player and the document stay as they
    // were.
    std::unique_ptr<Player> next = player_load(path, error);
    if (!next) {
        report_error(app, ERROR_READ_FILE, path, error);
        return false;
    }
    // Must come before the move below: it resets session.player, so afterwards it would throw away
    // the recording just loaded.
    player_leave(app);
    session.player = std::move(next);
    run_session_forget_end(session.run);
    // The maze came from no maze file: Save Maze asks for a name.
    session.document.file = NO_MAZE_FILE;
    session.document.changed = false;
    // The transcript panel shows the recording's lines, read from its file
    // as they are shown; the last run's are gone.
    session.run.transcript.clear();
    fit_window(app);
    show_state(app);
    return true;
}

void player_leave(App& app) {
    Session& session = app.session;
    if (!session.player) {
        return;
    }
    // The maze is taken before the reset, which destroys the model it is read from.
    if (session.document.maze) {
        *session.document.maze = player_maze(session.player->model);
    }
    session.player.reset();
    if (app.panels) {
        panels_set_position(*app.panels, -1, 0);
        panels_transcript_changed(*app.panels, false);
    }
}

bool player_command(App& app, int32_t id) {
    if (!app.session.player) {
        return false;
    }
    Player& p = *app.session.player;
    switch (id) {
    case CMD_RUN_START:
        player_play(p);
        return true;
    case CMD_RUN_PAUSE:
        player_pause(p);
        return true;
    case CMD_RUN_STEP:
        player_show(p, player_position(p) + 1);
        break;
    case CMD_RUN_STEP_BACK: {
        // The position is unsigned, so 0 - 1 would wrap to a huge number. Position 3 goes to 2,
        // position 0 stays at 0.
        const size_t at = player_position(p);
        player_show(p, at > 0 ? at - 1 : 0);
        break;
    }
    case CMD_RUN_RESTART:
        player_show(p, 0);
        show_state(app);
        player_restart(p);
        return true;
    // Returns without show_state: the player is destroyed here, and p no longer refers to
    // anything.
    case CMD_RUN_STOP:
        player_leave(app);
        return true;
    default:
        return false;
    }
    show_state(app);
    return true;
}

void player_show_request(App& app, size_t n) {
    if (!app.session.player) {
        return;
    }
    player_show(*app.session.player, n);
    show_state(app);
}

void player_window_tick(App& app, int64_t now_ms) {
    // Repaints just when player_tick returns true, so other ticks cost no drawing.
    if (app.session.player && player_tick(*app.session.player, settings_speed(app.session.settings), now_ms)) {
        show_state(app);
    }
}
