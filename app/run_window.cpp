#include "app/run_window.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "app/changes.h"
#include "app/dialogs.h"
#include "app/help.h"
#include "app/keyboard.h"
#include "app/main_window.h"
#include "app/player.h"
#include "app/resources.h"
#include "app/settings.h"
#include "app/undo.h"
#include "display/animation.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "display/trail.h"
#include "link/diagnosis.h"
#include "link/explain.h"
#include "link/recording.h"
#include "link/run.h"
#include "link/transcript.h"
#include "ui/console.h"
#include "ui/panels.h"

namespace {

// The hooks of the run and of the animation get the application as their
// context. They run on the reader thread as well as on the main thread; the
// window calls they make are safe from either.

App& app_of(void* context) { return *static_cast<App*>(context); }

void hook_set_running(void*, bool running) { set_running(running); }

void transcript_changed(bool to_failed = false) {
    if (app.panels) {
        panels_transcript_changed(*app.panels, to_failed);
    }
}

// What happened in plain words and what to do first, then the request and
// its fault, then the message and its number; in the box over the maze,
// and in the console and the transcript, where it stays after OK.
void hook_report_error(void* context, int32_t code, const char* detail, const char* controller) {
    App& a = app_of(context);
    app.run_view.ending = RunEnding::Error;
    const std::string text = a.run ? run_error_text(*a.run, code, detail != nullptr ? detail : "", controller)
                                   : learner_error_text(code, detail != nullptr ? detail : "", controller);
    if (a.transcript) {
        a.transcript->fail();
        a.transcript->note(text);
        transcript_changed(true);
    }
    if (a.console) {
        console_note(*a.console, text);
    }
    if (a.window) {
        window_message_box(*a.window, text, WINDOW_TITLE, MessageIcon::Error);
    }
}

void hook_show_result(void*, const RunResult& result) {
    if (app.run_view.ending != RunEnding::Error) {
        app.run_view.ending = app.run_view.done_answered ? RunEnding::Done : RunEnding::Stopped;
    }
    show_result(result);
}

void hook_trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    App& a = app_of(context);
    window_recording_trace(kind, bytes, size);
    if (!a.transcript) {
        return;
    }
    if (kind == TraceKind::Reply) {
        a.transcript->reply(bytes, size);
        if (size > 0 && bytes[0] == 'd') {
            app.run_view.done_answered = true;
        }
    } else {
        a.transcript->request(kind, bytes, size);
    }
    transcript_changed();
}

void hook_set_title(void* context, const char* title) {
    App& a = app_of(context);
    if (a.window) {
        window_set_title(*a.window, changes_title(title));
    }
}

void hook_present(void* context) {
    App& a = app_of(context);
    if (a.window) {
        window_present(*a.window);
    }
}

// The end of a run: fast runs are not animated, so the maze is repainted
// once at their end; the title loses the score.
void hook_ended(void* context, RunOutcome) {
    App& a = app_of(context);
    if (!a.window) {
        return;
    }
    if (!(settings_speed() < 100.0f)) {
        window_invalidate(*a.window);
    }
    window_set_title(*a.window, changes_title(WINDOW_TITLE));
}

// The scuttel's sprite, made before the scuttel so that the animation can
// show it on Created. Under the run lock.
bool hook_add_scuttel(void* context, int32_t id) {
    App& a = app_of(context);
    if (id != 0 || !a.window) {
        return true;  // nothing to show it on
    }
    a.sprite = sprite_create(a.window->surface.get(), 13, 13, a.frames.get(), a.mask.get()).release();
    return a.sprite != nullptr;
}

void hook_remove_scuttel(void* context, int32_t id) {
    App& a = app_of(context);
    if (id != 0 || a.sprite == nullptr) {
        return;
    }
    sprite_hide(*a.sprite);
    sprite_destroy(std::unique_ptr<Sprite>(a.sprite), 0);
    a.sprite = nullptr;
    hook_present(context);
}

void hook_controller_output(void* context, const char* bytes, size_t size) {
    App& a = app_of(context);
    if (a.console) {
        console_write(*a.console, bytes, size);
    }
}

void hook_present_rect(void* context, const SurfaceRect& rect) {
    App& a = app_of(context);
    if (a.window) {
        window_present_rect(*a.window, rect);
    }
}

void hook_controller_exited(void* context, const char* controller, const char* description) {
    App& a = app_of(context);
    if (a.console) {
        // The run's own copy of the path: Select Scuttel may change the
        // settings meanwhile.
        console_note(*a.console, std::string(controller) + " " + description);
    }
}

// Draws a new piece of the trail during an animated run, under the scuttel.
template <class Draw>
void draw_live(Draw draw) {
    const bool stopping = app.run && run_stopping(*app.run);
    if (!app.run_view.show_trail || !app.window || !(settings_speed() < 100.0f) || stopping) {
        return;
    }
    Sprite* sprite = app.sprite;
    const bool hidden = sprite != nullptr && sprite_hide(*sprite) == 0;
    const SurfaceRect rect = draw(*app.window->surface);
    if (hidden) {
        sprite_show(*sprite, SPRITE_KEEP, SPRITE_KEEP);
        window_present_rect(*app.window, sprite->changed);
    }
    window_present_rect(*app.window, rect);
}

// What the status line shows of a scuttel.
ScuttelView view_of(const Scuttel& s) {
    ScuttelView v;
    v.known = true;
    scuttel_position(s, v.x, v.y);
    v.heading = scuttel_heading(s);
    v.load = scuttel_load(s);
    v.corn = scuttel_corn_here(s);
    v.moves = s.moves;
    v.crashes = s.crashes;
    v.delivered = s.delivered;
    v.score = s.score;
    return v;
}

void note_trail(Scuttel& scuttel, ScuttelEvent event) {
    int32_t x = 0, y = 0;
    scuttel_position(scuttel, x, y);
    Trail& trail = app.run_view.trail;
    switch (trail_note(trail, scuttel, event)) {
    case TrailNote::Step:
        draw_live([&](Surface& surface) { return trail_draw_last_step(surface, *scuttel.maze, trail); });
        break;
    case TrailNote::Crash:
        draw_live([&](Surface& surface) { return trail_draw_crash(surface, *scuttel.maze, trail.crashes.back()); });
        break;
    case TrailNote::None:
        break;
    }
    switch (event) {
    case ScuttelEvent::Created:
        app.run_view.end_pose = RunEndPose{};
        break;
    case ScuttelEvent::Destroyed:
        // The scuttel stays drawn where the run left it, and the status
        // line keeps its last state, not the one of its last tick.
        app.run_view.end_pose = RunEndPose{true, x, y, scuttel_heading(scuttel)};
        app.run_view.last_scuttel = view_of(scuttel);
        if (app.window) {
            window_invalidate(*app.window);
        }
        break;
    default:
        break;
    }
}

// The corn the scuttel takes or drops is a change to the maze.
void observe_scuttel(void* context, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    if (event == ScuttelEvent::FieldChanged) {
        changes_mark();
    }
    on_scuttel_event(&app_of(context).animation, scuttel, event, value);
    note_trail(scuttel, event);
}

float animation_speed(void*) { return settings_speed(); }

Sprite* animation_find_sprite(void* context, int32_t id) { return id == 0 ? app_of(context).sprite : nullptr; }

bool animation_stopping(void* context) {
    App& a = app_of(context);
    return a.run && run_stopping(*a.run);
}

bool animation_wait(void* context, int64_t deadline_ms) { return run_wait(*app_of(context).run, deadline_ms); }

RunHooks window_hooks(App& a) {
    RunHooks hooks;
    hooks.context = &a;
    hooks.set_running = hook_set_running;
    hooks.report_error = hook_report_error;
    hooks.show_result = hook_show_result;
    hooks.trace = hook_trace;
    hooks.ended = hook_ended;
    hooks.add_scuttel = hook_add_scuttel;
    hooks.remove_scuttel = hook_remove_scuttel;
    hooks.observer = observe_scuttel;
    hooks.controller_output = hook_controller_output;
    hooks.controller_exited = hook_controller_exited;
    return hooks;
}

}  // namespace

bool run_window_init() {
    ScuttelAnimation& animation = app.animation;
    animation.window = app.window ? app.window->surface.get() : nullptr;
    animation.caption = WINDOW_TITLE;
    animation.context = &app;
    animation.speed = animation_speed;
    animation.find_sprite = animation_find_sprite;
    animation.set_title = hook_set_title;
    animation.present = hook_present;
    animation.present_rect = hook_present_rect;
    animation.stopping = animation_stopping;
    animation.wait = animation_wait;
    app.run.reset(run_create(window_hooks(app)));
    if (!app.run) {
        return false;
    }
    if (app.window) {
        // Presenting reads the surface that the reader draws on.
        window_set_surface_lock(*app.window, &run_mutex(*app.run));
        // The reader's message box and Result dialog wait for the main
        // thread; a Quit that stops the reader lets it out of them.
        window_set_call_cancel(*app.window, animation_stopping, &app);
    }
    return true;
}

void run_window_finish() {
    if (app.run) {
        run_quit(*app.run);  // a run still going is abandoned, as Quit does
    }
    window_recording_finish();
    player_leave();
    if (app.window) {
        // The window may outlive the run a little: it must not take a lock
        // that is gone.
        window_set_surface_lock(*app.window, nullptr);
        window_set_call_cancel(*app.window, nullptr, nullptr);
    }
    app.run.reset();
}

namespace {

void start(bool paused) {
    if (!app.run || run_window_active() || !app.maze) {
        return;
    }
    const std::string controller = app.settings.controller_path;
    // A real run leaves the player, with the maze as it showed it.
    player_leave();
    if (app.console) {
        console_open(*app.console, controller);
    }
    if (app.transcript) {
        app.transcript->clear();
        transcript_changed();
    }
    run_window_keep_run_step();
    app.maze_before_run = std::make_unique<Maze>(*app.maze);
    app.run_view.step_pending = true;
    if (run_window_forget_end() && app.window) {
        // At once: the new run draws on the fields as they are.
        main_window_paint(*app.window);
        window_present(*app.window);
    }
    app.run_view.ending = RunEnding::None;
    app.run_view.done_answered = false;
    app.run_view.last_scuttel = ScuttelView{};
    run_set_start_paused(*app.run, paused);
    window_recording_begin(recording_maze_text(*app.maze), controller);
    ProcessOptions options;
    options.reaper = &app.reaper;
    run_start(*app.run, *app.maze, controller, {}, options);
}

// The scuttel of the run as it stands; the last known one between runs.
// The reader writes that one as the run ends, under the run lock.
ScuttelView look_at_scuttel() {
    if (!app.run) {
        return app.run_view.last_scuttel;
    }
    run_lock(*app.run);
    if (const Scuttel* s = run_scuttel(*app.run)) {
        app.run_view.last_scuttel = view_of(*s);
    }
    const ScuttelView v = app.run_view.last_scuttel;
    run_unlock(*app.run);
    return v;
}

std::string state_text(int64_t now_ms) {
    if (!run_window_active()) {
        switch (app.run_view.ending.load()) {
        case RunEnding::Done:
            return "Ended: done";
        case RunEnding::Error:
            return "Ended: error";
        case RunEnding::Stopped:
            return "Ended: stopped";
        default:
            return "Idle";
        }
    }
    if (run_paused(*app.run)) {
        const int64_t held = run_held_request(*app.run);
        return held > 0 ? "Paused before request " + std::to_string(held) : "Pausing";
    }
    const std::string waiting = diagnosis_silence_status(run_silence(*app.run, now_ms));
    return waiting.empty() ? "Running" : waiting;
}

void panels_tick(void*) { run_window_tick(run_clock_ms()); }

void slider_moved(void*, float speed) { settings_set_speed(speed); }

void position_moved(void*, int64_t at) { player_show(static_cast<size_t>(std::max<int64_t>(at, 0))); }

size_t transcript_count(void*) {
    if (!app.transcript) {
        return 0;
    }
    // The player shows the lines up to the request it stands after.
    return player_transcript_count(app.transcript->size(), app.transcript->total());
}

PanelRow transcript_row(void*, size_t i) {
    PanelRow row;
    if (!app.transcript) {
        return row;
    }
    const TranscriptLine line = app.transcript->line(i);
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
    if (line.kind != TranscriptKind::Note) {
        row.number = std::to_string(line.request);
    }
    row.received = line.received;
    row.sent = line.sent;
    row.meaning = line.meaning;
    // Only a paused run holds its request; otherwise it is being applied.
    if (line.kind == TranscriptKind::Pending && (!app.run || run_held_request(*app.run) != line.request)) {
        row.meaning = "being served";
    }
    return row;
}

std::string transcript_text(void*, size_t i) { return app.transcript ? app.transcript->text(i) : ""; }

}  // namespace

void run_window_start() { start(false); }

void run_window_resume_or_start() {
    if (run_window_active()) {
        run_resume(*app.run);
    } else {
        start(false);
    }
}

void run_window_pause() {
    if (run_window_active()) {
        run_pause(*app.run);
    }
}

void run_window_step() {
    if (run_window_active()) {
        run_step(*app.run);
    } else {
        start(true);
    }
}

void run_window_restart() {
    run_window_quit();
    app.run_view.step_pending = false;  // the maze goes back to before it anyway
    if (app.maze_before_run && app.maze) {
        run_window_begin_drawing();
        *app.maze = *app.maze_before_run;
        run_window_end_drawing();
        if (app.window) {
            window_invalidate(*app.window);
        }
    }
    start(false);
}

void run_window_set_pause_on_crash(bool on) {
    if (app.run) {
        run_set_pause_on_crash(*app.run, on);
    }
}

void run_window_set_show_trail(bool on) {
    app.run_view.show_trail = on;
    if (app.window) {
        window_invalidate(*app.window);
    }
}

bool run_window_show_trail() { return app.run_view.show_trail; }

void run_window_draw_overlay(Surface& surface) {
    if (!app.maze) {
        return;
    }
    const Maze& maze = *app.maze;
    if (app.run_view.show_trail) {
        trail_draw(surface, maze, app.run_view.trail);
    }
    if (app.run_view.end_pose.shown && !run_window_active() && app.frames && app.mask) {
        const int64_t fx = int64_t{maze.home_x} + app.run_view.end_pose.x;
        const int64_t fy = int64_t{maze.home_y} + app.run_view.end_pose.y;
        if (fx < 0 || fy < 0 || fx >= maze.xext || fy >= maze.yext) {
            return;
        }
        std::unique_ptr<Sprite> sprite = sprite_create(&surface, 13, 13, app.frames.get(), app.mask.get());
        if (sprite) {
            // The frame the animation left (a turn's last), else the heading's.
            const RunEndPose& pose = app.run_view.end_pose;
            if (pose.frame_row >= 0) {
                sprite_set_frame(*sprite, pose.frame_row, pose.frame_column);
            } else {
                sprite_set_frame(*sprite, pose.heading & 3, 0);
            }
            sprite_show(*sprite, field_sprite_x(app.geometry, static_cast<int32_t>(fx)),
                        field_sprite_y(app.geometry, static_cast<int32_t>(fy)));
            sprite_destroy(std::move(sprite), 0);  // its picture stays
        }
    }
}

bool run_window_forget_end() {
    if (!app.run) {
        return false;
    }
    run_lock(*app.run);
    const RunView& v = app.run_view;
    const bool had = v.end_pose.shown || v.trail.path.size() > 1 || !v.trail.crashes.empty();
    if (!run_window_active()) {
        app.run_view.trail = Trail{};
        app.run_view.end_pose = RunEndPose{};
    }
    run_unlock(*app.run);
    return had && !run_window_active();
}

void run_window_set_replayed(Trail replayed, bool shown, int32_t x, int32_t y, int32_t heading, int32_t frame_row,
                             int32_t frame_column) {
    if (run_window_active()) {
        return;
    }
    // The caller holds the run lock (run_window_begin_drawing).
    app.run_view.trail = std::move(replayed);
    app.run_view.end_pose = RunEndPose{shown, x, y, heading, frame_row, frame_column};
}

void run_window_create_panels() {
    // Both are off and on at each start, as the menu shows them.
    app.run_view.show_trail = true;
    if (app.run) {
        run_set_pause_on_crash(*app.run, false);
    }
    app.run_view.step_pending = false;
    app.maze_before_run.reset();
    app.run_view.trail = Trail{};
    app.run_view.end_pose = RunEndPose{};
    app.run_view.ending = RunEnding::None;
    app.run_view.last_scuttel = ScuttelView{};
    if (!app.transcript) {
        app.transcript = std::make_unique<Transcript>();
    }
    if (!app.window || app.system == nullptr || app.system->create_panels == nullptr) {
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
    spec.transcript = {nullptr, transcript_count, transcript_row, transcript_text};
    spec.handlers = {nullptr, panels_tick, slider_moved, position_moved};
    spec.speed = settings_speed();
    app.panels = app.system->create_panels(*app.window, spec);
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_PAUSE_ON_CRASH, false);
        panels_set_checked(*app.panels, CMD_SHOW_TRAIL, app.run_view.show_trail);
        panels_set_status(*app.panels, "Idle");
    }
}

std::string run_window_status(int64_t now_ms) {
    if (player_active()) {
        return player_status();
    }
    const ScuttelView v = look_at_scuttel();
    std::string text = state_text(now_ms);
    // A first launch points to the first steps until they are looked at,
    // or until the first run: then the line is the run's.
    const std::string hint = help_first_launch_hint();
    if (!hint.empty() && !run_window_active() && app.run_view.ending.load() == RunEnding::None) {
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

std::string run_window_scuttel_place() {
    if (!run_window_active() || !app.maze) {
        return "";
    }
    const ScuttelView v = look_at_scuttel();
    if (!v.known) {
        return "";
    }
    // The run counts from home; the maze's fields from the bottom left.
    const int64_t x = int64_t{app.maze->home_x} + v.x;
    const int64_t y = int64_t{app.maze->home_y} + v.y;
    return "The scuttel is on field " + std::to_string(x) + ", " + std::to_string(y) + ", facing " +
           heading_word(v.heading) + ".";
}

void run_window_keep_run_step() {
    if (app.run_view.step_pending && !run_window_active() && app.maze_before_run && app.maze) {
        app.run_view.step_pending = false;
        undo_step(*app.maze_before_run, *app.maze);
    }
}

void run_window_tick(int64_t now_ms) {
    run_window_keep_run_step();
    window_recording_settle();
    player_tick(now_ms);
    Silence silence;
    if (run_window_active() && run_silence_due(*app.run, now_ms, silence)) {
        const std::string hint = diagnosis_silence(silence);
        if (app.transcript) {
            app.transcript->note(hint);
            transcript_changed();
        }
        if (app.console) {
            console_note(*app.console, hint);
        }
    }
    // A screen reader follows the scuttel through the maze view's
    // description, told again only when the place has changed.
    const std::string place = run_window_scuttel_place();
    if (place != app.run_view.announced_place) {
        app.run_view.announced_place = place;
        keyboard_announce();
    }
    if (app.panels) {
        panels_set_status(*app.panels, run_window_status(now_ms));
        if (panels_speed(*app.panels) != settings_speed()) {
            panels_set_speed(*app.panels, settings_speed());
        }
    }
}

void run_window_stop() {
    if (app.run) {
        run_stop(*app.run);
    }
}

void run_window_quit() {
    if (app.run) {
        const bool was_active = run_window_active();
        run_quit(*app.run);
        if (was_active) {
            window_recording_abandon();
        } else {
            window_recording_settle();
        }
    }
}

bool run_window_active() { return app.run && run_active(*app.run); }

void run_window_begin_drawing() {
    if (app.run) {
        run_lock(*app.run);
    }
    // The sprite is only made and destroyed under the run lock.
    app.hidden_sprite = nullptr;
    if (Sprite* sprite = app.sprite) {
        if (sprite_hide(*sprite) == 0) {
            app.hidden_sprite = sprite;
        }
    }
}

void run_window_end_drawing() {
    if (app.hidden_sprite != nullptr) {
        sprite_show(*app.hidden_sprite, SPRITE_KEEP, SPRITE_KEEP);
        app.hidden_sprite = nullptr;
    }
    if (app.run) {
        run_unlock(*app.run);
    }
}
