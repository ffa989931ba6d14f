/*
 * Builds the panels around the main window and gives them the callbacks through which they fetch
 * what they show and report what the user does. The transcript is pulled: the panels ask for a
 * count, then for rows or text by index, and the answers come from the loaded recording if there
 * is a player, otherwise from the session's run. The speed, the maze words and the controller are
 * pushed by the functions at the end, which do nothing while there are no panels. Every callback
 * gets the App as its context.
 */
#include "app/run_panels.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/player_window.h"
#include "app/resources.h"
#include "app/status.h"
#include "app/tick.h"
#include "link/run.h"
#include "link/transcript.h"
#include "session/controller_command.h"
#include "ui/panels.h"

namespace {

void panels_tick(void* context) { window_tick(app_of(context), run_clock_ms()); }

// Only the setting is written. The animation in app/run_view.cpp asks for the speed through a
// callback that reads this setting, so a move of the slider also reaches a run under way, unless
// that run is forced to full speed.
void slider_moved(void* context, float speed) { settings_set_speed(app_of(context).session.settings, speed); }

void position_moved(void* context, int64_t at) {
    // Clamped before the cast: -1 becomes 0 instead of wrapping to the largest size_t.
    player_show_request(app_of(context), static_cast<size_t>(std::max<int64_t>(at, 0)));
}

size_t transcript_count(void* context) {
    Session& session = app_of(context).session;
    // The player's lines come from its recording, up to the request it stands after.
    return session.player ? player_transcript_count(*session.player) : session.run.transcript.size();
}

// Built anew on each call. The meaning of a pending line depends on the state of the run as well
// as on the line, so the same index can read differently later. The index must come from the
// source that transcript_count counted.
PanelRow transcript_row(void* context, size_t i) {
    Session& session = app_of(context).session;
    RunSession& run = session.run;
    PanelRow row;
    const TranscriptLine line =
        session.player ? player_transcript_line(session.player->model, i) : run.transcript.line(i);
    switch (line.kind) {
    case TranscriptKind::Answered:
        row.kind = PanelRowKind::Answered;
        break;
    case TranscriptKind::Pending:
        row.kind = PanelRowKind::Pending;
        break;
    case TranscriptKind::Failed:
    case TranscriptKind::Unfinished:
        row.kind = PanelRowKind::Failed;
        break;
    case TranscriptKind::Note:
        row.kind = PanelRowKind::Note;
        break;
    }
    // A note belongs to no request, so its number stays empty.
    if (line.kind != TranscriptKind::Note) {
        row.number = std::to_string(line.request);
    }
    row.received = line.received;
    row.sent = line.sent;
    row.meaning = line.meaning;
    if (line.kind == TranscriptKind::Pending && session.player) {
        // A recorded request without a reply: the run ended, or was stopped, first.
        const RecordingPlayer& m = session.player->model;
        // Any end word but "done" and "error" counts as stopped; a recording with no end at all
        // reads as "ended first".
        const bool stopped = m.has_end && m.end.end != "done" && m.end.end != "error";
        row.meaning = stopped ? "not answered: the run was stopped first" : "not answered: the run ended first";
    } else if (line.kind == TranscriptKind::Pending && (!run.engine || run_held_request(*run.engine) != line.request)) {
        // Only a paused run holds its request; otherwise it is being applied,
        // or was when the run ended without its reply (Stop, Quit, the limit).
        const bool ended = !run_session_active(run) && run.engine && run_outcome(*run.engine) != RunOutcome::None;
        row.meaning = !ended                                            ? "being served"
                      : run_outcome(*run.engine) == RunOutcome::Stopped ? "not answered: the run was stopped first"
                                                                        : "not answered: the run ended first";
    }
    return row;
}

// Chooses its source as transcript_count does, but without the rewording that transcript_row gives
// pending lines.
std::string transcript_text(void* context, size_t i) {
    Session& session = app_of(context).session;
    return session.player ? player_transcript_text(session.player->model, i) : session.run.transcript.text(i);
}

}  // namespace

void run_panels_create(App& app) {
    if (!app.window || app.system.create_panels == nullptr) {
        return;
    }
    PanelsSpec spec;
    spec.tool_bar = {{CMD_RUN_START, "Start/Resume"},
                     {CMD_RUN_PAUSE, "Pause"},
                     {CMD_RUN_STEP, "Step"},
                     {CMD_RUN_STOP, "Stop"},
                     {CMD_RUN_RESTART, "Restart"}};
    spec.console_command = CMD_VIEW_CONSOLE;
    spec.transcript_command = CMD_VIEW_TRANSCRIPT;
    spec.controller_command = CMD_SELECT_SCUTTEL;
    // The address of the App is kept as the context of the callbacks, so the App must stay in
    // place as long as the panels call them.
    spec.transcript = {&app, transcript_count, transcript_row, transcript_text};
    spec.handlers = {&app, panels_tick, slider_moved, position_moved};
    spec.speed = settings_speed(app.session.settings);
    app.panels = app.system.create_panels(*app.window, spec);
    if (app.panels) {
        // The check marks start from the current state; a later change has to set its mark itself.
        panels_set_checked(*app.panels, CMD_PAUSE_ON_CRASH, app.session.run.pause_on_crash);
        panels_set_checked(*app.panels, CMD_SHOW_TRAIL, app.run_view.show_trail);
        panels_set_checked(*app.panels, CMD_SHOW_MARKS, app.run_view.show_marks);
        panels_set_checked(*app.panels, CMD_START_AS_LEFT, app.session.settings.start_as_left);
        panels_set_checked(*app.panels, CMD_FOLLOW_SCUTTEL, app.run_view.follow);
        panels_set_status(*app.panels, "Idle");
        run_panels_show_maze_and_controller(app);
    }
}

void run_panels_show_maze_and_controller(App& app) {
    if (!app.panels) {
        return;
    }
    RunView& view = app.run_view;
    const std::string words = status_maze_words(app);
    // The last words sent are remembered, so a repeated call sends only what differs.
    if (words != view.shown_maze_words) {
        view.shown_maze_words = words;
        panels_set_maze(*app.panels, words);
    }
    const std::string& controller = app.session.settings.controller;
    if (controller != view.shown_controller) {
        view.shown_controller = controller;
        panels_set_controller(*app.panels, controller_display_name(controller), controller);
    }
}

void run_panels_show_speed(App& app) {
    if (app.panels) {
        panels_set_speed(*app.panels, settings_speed(app.session.settings));
    }
}
