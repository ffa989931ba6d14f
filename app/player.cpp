/*
 * Records the window's runs into a temporary file and plays recordings back by moving a model from
 * request to request. A recording passes through window_recording_begin, its traces, then
 * window_recording_settle once the run is idle, or window_recording_abandon; the open and kept
 * flags tell which stage the file has reached, and saving copies only a kept one. In playback,
 * ticks and position commands go through seek, which moves the model and has show_state pass maze,
 * trail, scuttel and panel values to the window. Both halves keep their state in app.recordings.
 */
#include "app/player.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/changes.h"
#include "app/main_window.h"
#include "app/recording_player.h"
#include "app/resources.h"
#include "app/run_window.h"
#include "app/settings.h"
#include "base/error_code.h"
#include "link/explain.h"
#include "link/recording.h"
#include "link/run.h"
#include "link/transcript.h"
#include "os/safe_save.h"
#include "ui/panels.h"

namespace {

WindowRecording& rec() { return app.recordings.recording; }

FileDialog& recording_dialog(bool saving) {
    FileDialog& dialog = app.recordings.dialog;
    // The filters are filled in only once, so the filter and name last chosen survive; the fields
    // below change with each use because opening and saving share this dialog.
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

std::string temporary_path() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern =
        std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/wscuttel-XXXXXX.scuttelrec";
    // mkstemps replaces the six X in place and creates the file, which reserves the name. The 11
    // is the length of ".scuttelrec", the part after the X that must stay as it is.
    const int fd = mkstemps(pattern.data(), 11);
    if (fd < 0) {
        return "";
    }
    close(fd);
    return pattern;
}

// Needs an open player, which it dereferences unchecked. The maze and the replayed scuttel change
// within one begin/end drawing pair, so both belong to the same request.
void show_state() {
    WindowPlayer& p = *app.recordings.player;
    const RecordingPlayer& m = p.model;
    run_window_begin_drawing();
    if (app.maze) {
        *app.maze = player_maze(m);
    }
    const PlayerScuttel& s = m.scuttel;
    run_window_set_replayed(player_trail(m), s.present, s.values.offset_x, s.values.offset_y, s.values.heading,
                            s.frame_row, s.frame_column);
    run_window_end_drawing();
    if (app.window) {
        window_invalidate(*app.window);
    }
    if (app.panels) {
        panels_set_position(*app.panels, static_cast<int64_t>(player_count(m)), static_cast<int64_t>(m.at));
        panels_transcript_changed(*app.panels, false);
        panels_set_status(*app.panels, player_status());
    }
}

// The transcript of the recording, as a live run makes it.
void fill_transcript(const Recording& r) {
    if (!app.transcript) {
        return;
    }
    Transcript& t = *app.transcript;
    t.clear();
    std::string bytes;
    for (const RecordingStep& step : r.steps) {
        bytes = step.request + "\n";
        t.request(TraceKind::Request, bytes.data(), bytes.size());
        if (step.has_reply) {
            bytes = step.reply + "\n";
            t.reply(bytes.data(), bytes.size());
        }
    }
    // Only a run that ended in an error gets a closing note; its wording also depends on the
    // controller named in the recording's header.
    if (r.has_end && r.end.end == "error") {
        t.fail();
        const std::string detail = r.end.has_detail ? r.end.detail : "";
        t.note(learner_error_text(r.end.error_code, detail, r.header.controller));
    }
}

// Leaves the playing flag alone, so player_tick can move on without pausing; player_show clears
// the flag first.
void seek(size_t n) {
    player_seek(app.recordings.player->model, n);
    show_state();
}

}  // namespace

void window_recording_begin(const std::string& maze_text, const std::string& controller) {
    // A finished run gets its end line before the writer is reused. If the recording is still open
    // after that, it is abandoned, and the same path is then written again.
    window_recording_settle();
    if (rec().open) {
        recording_abandon(rec().writer);
        rec().open = false;
    }
    if (rec().path.empty()) {
        rec().path = temporary_path();
    }
    // Cleared before the file is rewritten, so that a half-written run is never offered for
    // saving.
    rec().kept = false;
    if (rec().path.empty()) {
        return;  // no temporary folder: the run goes unrecorded
    }
    RecordingHeader header;
    header.maze = maze_text;
    header.controller = controller;
    header.started = recording_now();
    if (const char* seed = std::getenv("SCUTTEL_SEED")) {
        header.has_seed = true;
        header.seed = seed;
    }
    rec().writer = RecordingWriter{};
    // If opening fails, open stays false and the run goes on unrecorded, since the trace and
    // settle calls then return at once.
    rec().open = recording_open(rec().writer, rec().path, header) == 0;
}

void window_recording_trace(TraceKind kind, const char* bytes, size_t size) {
    if (rec().open) {
        recording_trace(rec().writer, kind, bytes, size);
    }
}

void window_recording_settle() {
    // Calling this again does no harm: once the end is written, open is false and the function
    // returns here.
    if (!rec().open || !app.run || run_state(*app.run) != RunState::Idle) {
        return;
    }
    const RunOutcome outcome = run_outcome(*app.run);
    if (outcome == RunOutcome::None) {
        return;  // not ended yet
    }
    const RunError error = run_error(*app.run);
    RecordingEnd end;
    // Every outcome other than Done and Error is written as "stopped"; None has already returned
    // above.
    end.end = outcome == RunOutcome::Done ? "done" : outcome == RunOutcome::Error ? "error" : "stopped";
    end.error_code = error.code;
    end.has_error = error.code != 0;
    end.has_detail = error.code != 0;
    if (error.code != 0) {
        end.error = error_text_alone(error.code);
        end.detail = error.detail;
    }
    end.result = run_result(*app.run);
    // Closed whatever the result, but kept only when the end was written without an error.
    rec().open = false;
    rec().kept = recording_finish(rec().writer, end) == 0;
}

void window_recording_abandon() {
    if (rec().open) {
        recording_abandon(rec().writer);
        rec().open = false;
        rec().kept = true;
    }
}

void window_recording_finish() {
    // The writer is ended before its file is removed; the reset below then forgets the path, so a
    // later recording would ask for a new one.
    window_recording_abandon();
    if (!rec().path.empty()) {
        std::remove(rec().path.c_str());
    }
    rec() = WindowRecording{};
}

std::string window_recording_path() { return rec().kept ? rec().path : std::string(); }

void window_recording_save() {
    window_recording_settle();
    if (!app.window || run_window_active()) {
        return;
    }
    if (!rec().kept) {
        report_message("No run has been recorded yet: start one, then save its recording.");
        return;
    }
    FileDialog& dialog = recording_dialog(true);
    if (!window_open_file(*app.window, dialog)) {
        return;
    }
    const std::string name = dialog.file_name;
    const std::string from = rec().path;
    // Copies in pieces of 65536 bytes. The result tells a failed read from a failed write, so that
    // the report below names the recording in the first case and the chosen file in the second.
    const int32_t code = safe_save(name, [&](std::FILE* out) -> int32_t {
        std::FILE* in = std::fopen(from.c_str(), "rb");
        if (in == nullptr) {
            return ERROR_READ_FILE;
        }
        char buffer[1 << 16];
        size_t got = 0;
        int32_t result = SAFE_SAVE_OK;
        while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            if (std::fwrite(buffer, 1, got, out) != got) {
                result = SAFE_SAVE_WRITE_ERROR;
                break;
            }
        }
        // fread returns 0 at the end of the file and on an error alike; only ferror tells them
        // apart.
        if (std::ferror(in)) {
            result = ERROR_READ_FILE;
        }
        std::fclose(in);
        return result;
    });
    if (code == ERROR_READ_FILE) {
        report_error(ERROR_READ_FILE, from);
    } else if (code != SAFE_SAVE_OK) {
        report_error(code, name);
    }
}

void player_open_file() {
    if (!app.window || run_window_active() || !changes_settle()) {
        return;
    }
    FileDialog& dialog = recording_dialog(false);
    if (window_open_file(*app.window, dialog)) {
        player_open_path(dialog.file_name);
    }
}

bool player_open_path(const std::string& path) {
    if (run_window_active()) {
        return false;
    }
    Recording r;
    std::string error;
    if (!recording_read(path, r, error)) {
        report_error(ERROR_READ_FILE, path, error);
        return false;
    }
    // The new player is built completely before the old one is left, so a recording that cannot be
    // read or opened leaves the present player and maze untouched.
    auto next = std::make_unique<WindowPlayer>();
    if (!player_open(next->model, std::move(r), error)) {
        report_error(ERROR_READ_FILE, path, error);
        return false;
    }
    player_leave();
    app.recordings.player = std::move(next);
    const Maze& maze = player_maze(app.recordings.player->model);
    run_window_forget_end();
    app.settings.xext = maze.xext;
    app.settings.yext = maze.yext;
    // The maze came from no maze file: Save Maze asks for a name.
    app.settings.maze_file_name = NO_MAZE_FILE;
    if (app.maze) {
        run_window_begin_drawing();
        *app.maze = maze;
        run_window_end_drawing();
    }
    changes_clear();
    fill_transcript(app.recordings.player->model.recording);
    if (app.window) {
        fit_window(*app.window);
    }
    show_state();
    app.recordings.player->playing = true;
    // A negative last_ms makes the next tick only note the time, so the time spent loading is not
    // counted as playing time.
    app.recordings.player->last_ms = -1;
    return true;
}

bool player_active() { return app.recordings.player != nullptr; }

void player_leave() {
    if (!app.recordings.player) {
        return;
    }
    app.recordings.player.reset();
    if (app.panels) {
        panels_set_position(*app.panels, -1, 0);
        panels_transcript_changed(*app.panels, false);
    }
}

bool player_command(int32_t id) {
    if (!app.recordings.player) {
        return false;
    }
    WindowPlayer& p = *app.recordings.player;
    const size_t at = p.model.at;
    switch (id) {
    case CMD_RUN_START:
        // At the last request there is nothing left to play, so Start does not set the player
        // going; Restart does, from request 0.
        p.playing = at < player_count(p.model);
        p.last_ms = -1;
        p.due = 0;
        break;
    case CMD_RUN_PAUSE:
        p.playing = false;
        break;
    case CMD_RUN_STEP:
        player_show(at + 1);
        break;
    case CMD_RUN_STEP_BACK:
        // The position is unsigned, so stepping back from 0 must stay at 0 rather than wrap to a
        // huge number.
        player_show(at > 0 ? at - 1 : 0);
        break;
    case CMD_RUN_RESTART:
        seek(0);
        p.playing = true;
        p.last_ms = -1;
        p.due = 0;
        break;
    case CMD_RUN_STOP:
        // This frees the player that p refers to; nothing after it may use p.
        player_leave();
        break;
    default:
        return false;
    }
    return true;
}

void player_show(size_t n) {
    if (!app.recordings.player) {
        return;
    }
    // Cleared before seek, because the status line that seek refreshes reads this flag.
    app.recordings.player->playing = false;
    seek(n);
}

size_t player_position() { return app.recordings.player ? app.recordings.player->model.at : 0; }
size_t player_length() { return app.recordings.player ? player_count(app.recordings.player->model) : 0; }
bool player_playing() { return app.recordings.player && app.recordings.player->playing; }

void player_tick(int64_t now_ms) {
    if (!app.recordings.player || !app.recordings.player->playing) {
        return;
    }
    WindowPlayer& p = *app.recordings.player;
    if (p.last_ms < 0) {
        p.last_ms = now_ms;
        return;
    }
    // Below full speed a request a field's time; at full speed a run's
    // worth in a few seconds.
    const float speed = settings_speed();
    // At speed 50 this is 50 requests a second. At 100 or more, 20000 requests run at 4000 a
    // second and take 5 seconds, while 2000 requests run at the floor of 1000 and take 2.
    const double per_second =
        speed < 100.0f ? speed : std::max(1000.0, static_cast<double>(player_count(p.model)) / 5.0);
    // Fractions carry over between ticks: at speed 30, 50 ms add 1.5, so one request is shown and
    // 0.5 stays due. A clock that went backwards adds nothing.
    p.due += per_second * static_cast<double>(std::max<int64_t>(0, now_ms - p.last_ms)) / 1000.0;
    p.last_ms = now_ms;
    const auto steps = static_cast<size_t>(p.due);
    if (steps == 0) {
        return;
    }
    p.due -= static_cast<double>(steps);
    // Steps beyond the end are cut off, and reaching the end stops the playing below.
    const size_t target = std::min(p.model.at + steps, player_count(p.model));
    seek(target);
    if (target >= player_count(p.model)) {
        p.playing = false;
    }
}

std::string player_status() {
    if (!app.recordings.player) {
        return "";
    }
    const WindowPlayer& p = *app.recordings.player;
    const RecordingPlayer& m = p.model;
    std::string text = std::string(p.playing ? "Playing" : "Replay paused") + " \u00b7 request " +
                       std::to_string(m.at) + " of " + std::to_string(player_count(m));
    if (m.scuttel.present) {
        const Scuttel& s = m.scuttel.values;
        text += " \u00b7 (" + std::to_string(s.offset_x) + ", " + std::to_string(s.offset_y) + ") facing " +
                heading_word(s.heading) + " \u00b7 load " + std::to_string(s.load) + " \u00b7 moves " +
                std::to_string(s.moves) + " \u00b7 crashes " + std::to_string(s.crashes) + " \u00b7 delivered " +
                std::to_string(s.delivered) + " \u00b7 score " + std::to_string(s.score);
    }
    return text;
}

// Counts one line for each request. With 1000 lines in total and 400 kept, the first kept is
// number 600: position 750 shows 150 lines, and 600 or less shows none. The total must not be
// below kept, or the unsigned difference wraps.
size_t player_transcript_count(size_t kept, uint64_t total) {
    if (!app.recordings.player) {
        return kept;
    }
    const RecordingPlayer& m = app.recordings.player->model;
    if (m.at >= player_count(m)) {
        return kept;  // the whole run, with the note of its end
    }
    const uint64_t first = total - kept;  // the number of the first kept line
    return m.at <= first ? 0 : static_cast<size_t>(std::min<uint64_t>(m.at - first, kept));
}
