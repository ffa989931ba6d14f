#include "app/run_window.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/changes.h"
#include "app/dialogs.h"
#include "app/help.h"
#include "app/keyboard.h"
#include "app/menus.h"
#include "app/paint.h"
#include "app/player_window.h"
#include "app/resources.h"
#include "app/task_window.h"
#include "display/animation.h"
#include "display/draw.h"
#include "display/sprite.h"
#include "display/trail.h"
#include "link/diagnosis.h"
#include "link/explain.h"
#include "link/recording.h"
#include "link/run.h"
#include "link/transcript.h"
#include "session/controller_command.h"
#include "ui/console.h"
#include "ui/panels.h"

namespace {

// The hooks of the run and of the animation get the application as their
// context. They run on the reader thread as well as on the main thread; the
// window calls they make are safe from either.

App& app_of(void* context) { return *static_cast<App*>(context); }

void hook_set_running(void* context, bool running) { set_running(app_of(context), running); }

void transcript_changed(App& app, bool to_failed = false) {
    if (app.panels) {
        panels_transcript_changed(*app.panels, to_failed);
    }
}

// What happened in plain words and what to do first, then the request and
// its fault, then the message and its number; in the box over the maze,
// and in the console and the transcript, where it stays after OK.
void hook_report_error(void* context, int32_t code, const char* detail, const char* controller) {
    App& app = app_of(context);
    RunSession& run = app.session.run;
    const std::string text = run.engine ? run_error_text(*run.engine, code, detail != nullptr ? detail : "", controller)
                                        : learner_error_text(code, detail != nullptr ? detail : "", controller);
    Transcript& transcript = app.session.run.transcript;
    transcript.fail();
    transcript.note(text);
    transcript_changed(app, true);
    if (app.console) {
        console_note(*app.console, text);
    }
    if (app.window && !app.run_window.quiet_errors) {
        window_message_box(*app.window, text, WINDOW_TITLE, MessageIcon::Error);
    }
}

void hook_show_result(void* context, const RunResult& result) {
    App& app = app_of(context);
    if (!app.run_window.quiet_result) {
        show_result(app, result);
    }
}

void hook_trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    App& app = app_of(context);
    RunSession& run = app.session.run;
    recorder_trace(run.recorder, kind, bytes, size);
    if (kind == TraceKind::Reply) {
        run.transcript.reply(bytes, size);
    } else {
        run.transcript.request(kind, bytes, size);
    }
    transcript_changed(app);
}

void hook_set_title(void* context, const char* title) { changes_show_title(app_of(context), title); }

void hook_present(void* context) {
    App& app = app_of(context);
    if (app.window) {
        window_present(*app.window);
    }
}

bool full_speed(const App& app) {
    return app.run_window.full_speed || !(settings_speed(app.session.settings) < 100.0f);
}

// The end of a run: fast runs are not animated, so the maze is repainted
// once at their end; the title loses the score.
void hook_ended(void* context, RunOutcome) {
    App& app = app_of(context);
    // What the controller wrote to standard error (a traceback, say) is
    // what to read first.
    if (app.console) {
        console_run_ended(*app.console);
    }
    if (!app.window) {
        return;
    }
    if (full_speed(app)) {
        window_invalidate(*app.window);
    }
    changes_show_title(app, WINDOW_TITLE);
}

// The scuttel's sprite, made before the scuttel so that the animation can
// show it on Created. Under the run lock.
bool hook_add_scuttel(void* context, int32_t id) {
    App& app = app_of(context);
    if (id != 0 || !app.window) {
        return true;  // nothing to show it on
    }
    app.run_window.sprite =
        sprite_create(app.window->surface.get(), 13, 13, app.frames.get(), app.mask.get()).release();
    return app.run_window.sprite != nullptr;
}

void hook_remove_scuttel(void* context, int32_t id) {
    App& app = app_of(context);
    Sprite*& sprite = app.run_window.sprite;
    if (id != 0 || sprite == nullptr) {
        return;
    }
    sprite_hide(*sprite);
    sprite_destroy(std::unique_ptr<Sprite>(sprite), 0);
    sprite = nullptr;
    hook_present(context);
}

void hook_controller_output(void* context, const char* bytes, size_t size) {
    App& app = app_of(context);
    if (app.console) {
        console_write(*app.console, bytes, size);
    }
}

void hook_present_rect(void* context, const SurfaceRect& rect) {
    App& app = app_of(context);
    if (app.window) {
        window_present_rect(*app.window, rect);
    }
}

void hook_controller_exited(void* context, const char* controller, const char* description) {
    App& app = app_of(context);
    if (app.console) {
        // The run's own copy of the path: Select Scuttel may change the
        // settings meanwhile.
        console_note(*app.console, std::string(controller) + " " + description);
    }
}

// Draws a new piece of the trail during an animated run, under the scuttel.
template <class Draw>
void draw_live(App& app, Draw draw) {
    const bool stopping = app.session.run.engine && run_stopping(*app.session.run.engine);
    if (!app.run_window.show_trail || !app.window || full_speed(app) || stopping) {
        return;
    }
    Sprite* sprite = app.run_window.sprite;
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

void note_trail(App& app, Scuttel& scuttel, ScuttelEvent event) {
    int32_t x = 0, y = 0;
    scuttel_position(scuttel, x, y);
    RunSession& run = app.session.run;
    Trail& trail = run.trail;
    switch (trail_note(trail, scuttel, event)) {
    case TrailNote::Step:
        draw_live(app, [&](Surface& surface) { return trail_draw_last_step(surface, *scuttel.maze, trail); });
        break;
    case TrailNote::Crash:
        draw_live(app,
                  [&](Surface& surface) { return trail_draw_crash(surface, *scuttel.maze, trail.crashes.back()); });
        break;
    case TrailNote::None:
        break;
    }
    switch (event) {
    case ScuttelEvent::Created:
        run.end_pose = RunEndPose{};
        break;
    case ScuttelEvent::Destroyed:
        // The scuttel stays drawn where the run left it, and the status
        // line keeps its last state, not the one of its last tick.
        run.end_pose = RunEndPose{true, x, y, scuttel_heading(scuttel)};
        run.last_scuttel = view_of(scuttel);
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
    App& app = app_of(context);
    if (event == ScuttelEvent::FieldChanged) {
        app.session.document.changed = true;
    }
    on_scuttel_event(&app.run_window.animation, scuttel, event, value);
    note_trail(app, scuttel, event);
}

float animation_speed(void* context) {
    const App& app = app_of(context);
    return app.run_window.full_speed ? 100.0f : settings_speed(app.session.settings);
}

Sprite* animation_find_sprite(void* context, int32_t id) {
    return id == 0 ? app_of(context).run_window.sprite : nullptr;
}

bool animation_stopping(void* context) {
    App& app = app_of(context);
    return app.session.run.engine && run_stopping(*app.session.run.engine);
}

bool animation_wait(void* context, int64_t deadline_ms) {
    return run_wait(*app_of(context).session.run.engine, deadline_ms);
}

RunHooks window_hooks(App& app) {
    RunHooks hooks;
    hooks.context = &app;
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

bool run_window_init(App& app) {
    ScuttelAnimation& animation = app.run_window.animation;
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
    RunSession& run = app.session.run;
    run.engine.reset(run_create(window_hooks(app)));
    if (!run.engine) {
        return false;
    }
    run_set_pause_on_crash(*run.engine, run.pause_on_crash);
    if (app.window) {
        // Presenting reads the surface that the reader draws on.
        window_set_surface_lock(*app.window, &run_mutex(*run.engine));
        // The reader's message box and Result dialog wait for the main
        // thread; a Quit that stops the reader lets it out of them.
        window_set_call_cancel(*app.window, animation_stopping, &app);
    }
    return true;
}

void run_window_finish(App& app) {
    RunSession& run = app.session.run;
    if (run.engine) {
        run_quit(*run.engine);  // a run still going is abandoned, as Quit does
    }
    recorder_finish(run.recorder);
    player_leave(app);
    if (app.window) {
        // The window may outlive the run a little: it must not take a lock
        // that is gone.
        window_set_surface_lock(*app.window, nullptr);
        window_set_call_cancel(*app.window, nullptr, nullptr);
    }
    run.engine.reset();
}

namespace {

void start(App& app, bool paused) {
    Session& session = app.session;
    RunSession& run = session.run;
    if (!run.engine || run_session_active(run) || !session.document.maze) {
        return;
    }
    std::vector<std::string> argv;
    std::string why;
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
    const std::string controller = argv[0];
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    // A real run leaves the player, with the maze as it showed it.
    player_leave(app);
    if (app.console) {
        console_open(*app.console, session.settings.controller);
    }
    run.transcript.clear();
    transcript_changed(app);
    run_window_keep_run_step(app);
    Document& document = session.document;
    Maze& maze = *document.maze;
    // Each run starts on the maze the last one started on, unless the maze
    // was changed since or the settings ask for it as the last run left it.
    RunWindow& extras = app.run_window;
    run.maze_words = extras.next_maze_words.empty() ? session_next_maze_words(session) : extras.next_maze_words;
    bool put_back = false;
    run.maze_shown_before_run.reset();
    if (const Maze* start_maze = session_next_start_maze(session)) {
        run.maze_shown_before_run = std::make_unique<Maze>(maze);
        run_window_begin_drawing(app);
        maze = *start_maze;
        run_window_end_drawing(app);
        document.changed = run.start_changed;
        changes_show_title(app, WINDOW_TITLE);
        put_back = true;
    }
    run.maze_before_run = std::make_unique<Maze>(maze);
    run.start_changed = document.changed;
    run.step_pending = true;
    if ((run_session_forget_end(run) || put_back) && app.window) {
        // At once: the new run draws on the fields as they are.
        main_window_paint(app);
        window_present(*app.window);
    }
    run.maze_edited = false;
    run.last_scuttel = ScuttelView{};
    run_set_start_paused(*run.engine, paused);
    recorder_settle(run.recorder, *run.engine);
    recorder_begin(run.recorder, recording_maze_text(maze), controller, arguments);
    ProcessOptions options;
    options.reaper = run.reaper;
    // A task's case: as scuttel grade runs it. Each start takes them.
    options.environment = std::move(extras.next_environment);
    options.working_directory = std::move(extras.next_working_directory);
    run_set_request_limit(*run.engine, extras.next_max_requests);
    extras.next_environment.clear();
    extras.next_working_directory.clear();
    extras.next_max_requests = 0;
    extras.next_maze_words.clear();
    run_start(*run.engine, maze, controller, arguments, options);
}

// The scuttel of the run as it stands; the last known one between runs.
// The reader writes that one as the run ends, under the run lock.
ScuttelView look_at_scuttel(App& app) {
    RunSession& run = app.session.run;
    if (!run.engine) {
        return run.last_scuttel;
    }
    run_lock(*run.engine);
    if (const Scuttel* s = run_scuttel(*run.engine)) {
        run.last_scuttel = view_of(*s);
    }
    const ScuttelView v = run.last_scuttel;
    run_unlock(*run.engine);
    return v;
}

std::string state_text(App& app, int64_t now_ms) {
    ControllerRun& engine = *app.session.run.engine;
    if (!run_session_active(app.session.run)) {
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

void panels_tick(void* context) { run_window_tick(app_of(context), run_clock_ms()); }

void slider_moved(void* context, float speed) { settings_set_speed(app_of(context).session.settings, speed); }

void position_moved(void* context, int64_t at) {
    player_show_request(app_of(context), static_cast<size_t>(std::max<int64_t>(at, 0)));
}

size_t transcript_count(void* context) {
    Session& session = app_of(context).session;
    // The player's lines come from its recording, up to the request it stands after.
    return session.player ? player_transcript_count(*session.player) : session.run.transcript.size();
}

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
    if (line.kind != TranscriptKind::Note) {
        row.number = std::to_string(line.request);
    }
    row.received = line.received;
    row.sent = line.sent;
    row.meaning = line.meaning;
    if (line.kind == TranscriptKind::Pending && session.player) {
        // A recorded request without a reply: the run ended, or was stopped, first.
        const RecordingPlayer& m = session.player->model;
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

std::string transcript_text(void* context, size_t i) {
    Session& session = app_of(context).session;
    return session.player ? player_transcript_text(session.player->model, i) : session.run.transcript.text(i);
}

}  // namespace

void run_window_start(App& app) { start(app, false); }

void run_window_resume_or_start(App& app) {
    if (run_session_active(app.session.run)) {
        run_resume(*app.session.run.engine);
    } else {
        start(app, false);
    }
}

void run_window_pause(App& app) {
    if (run_session_active(app.session.run)) {
        run_pause(*app.session.run.engine);
    }
}

void run_window_step(App& app) {
    if (run_session_active(app.session.run)) {
        run_step(*app.session.run.engine);
    } else {
        start(app, true);
    }
}

void run_window_restart(App& app) {
    run_window_quit(app);
    RunSession& run = app.session.run;
    run.step_pending = false;  // the maze goes back to before it anyway
    Document& document = app.session.document;
    if (run.maze_before_run && document.maze) {
        run_window_begin_drawing(app);
        *document.maze = *run.maze_before_run;
        run_window_end_drawing(app);
        document.changed = run.start_changed;
        if (app.window) {
            window_invalidate(*app.window);
        }
    }
    start(app, false);
}

void run_window_set_start_as_left(App& app, bool on) {
    app.session.settings.start_as_left = on;
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_START_AS_LEFT, on);
    }
}

void run_window_set_pause_on_crash(App& app, bool on) {
    RunSession& run = app.session.run;
    run.pause_on_crash = on;
    if (run.engine) {
        run_set_pause_on_crash(*run.engine, on);
    }
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_PAUSE_ON_CRASH, on);
    }
}

void run_window_set_show_trail(App& app, bool on) {
    app.run_window.show_trail = on;
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_SHOW_TRAIL, on);
    }
    if (app.window) {
        window_invalidate(*app.window);
    }
}

void run_window_create_panels(App& app) {
    // Both are off and on at each start, as the menu shows them.
    RunSession& run = app.session.run;
    app.run_window.show_trail = true;
    run.pause_on_crash = false;
    if (run.engine) {
        run_set_pause_on_crash(*run.engine, false);
    }
    run.step_pending = false;
    run.maze_before_run.reset();
    run.trail = Trail{};
    run.end_pose = RunEndPose{};
    run.last_scuttel = ScuttelView{};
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
    spec.transcript = {&app, transcript_count, transcript_row, transcript_text};
    spec.handlers = {&app, panels_tick, slider_moved, position_moved};
    spec.speed = settings_speed(app.session.settings);
    app.panels = app.system.create_panels(*app.window, spec);
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_PAUSE_ON_CRASH, false);
        panels_set_checked(*app.panels, CMD_SHOW_TRAIL, app.run_window.show_trail);
        panels_set_checked(*app.panels, CMD_START_AS_LEFT, app.session.settings.start_as_left);
        panels_set_status(*app.panels, "Idle");
        app.run_window.shown_maze_words = run_window_maze_words(app);
        panels_set_maze(*app.panels, app.run_window.shown_maze_words);
        const std::string& controller = app.session.settings.controller;
        app.run_window.shown_controller = controller;
        panels_set_controller(*app.panels, controller_display_name(controller), controller);
    }
}

std::string run_window_maze_words(App& app) {
    const Session& session = app.session;
    if (session.player) {
        return "";
    }
    return run_session_active(session.run) ? session.run.maze_words : session_next_maze_words(session);
}

std::string run_window_status(App& app, int64_t now_ms) {
    if (app.session.player) {
        return player_status(*app.session.player);
    }
    const ScuttelView v = look_at_scuttel(app);
    std::string text = state_text(app, now_ms);
    // A first launch points to the first steps until they are looked at,
    // or until the first run: then the line is the run's.
    const std::string hint = help_first_launch_hint(app);
    if (!hint.empty() && !run_session_active(app.session.run) &&
        run_outcome(*app.session.run.engine) == RunOutcome::None) {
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

std::string run_window_scuttel_place(App& app) {
    const Maze* maze = app.session.document.maze.get();
    if (!run_session_active(app.session.run) || maze == nullptr) {
        return "";
    }
    const ScuttelView v = look_at_scuttel(app);
    if (!v.known) {
        return "";
    }
    // The run counts from home; the maze's fields from the bottom left.
    const int64_t x = int64_t{maze->home_x} + v.x;
    const int64_t y = int64_t{maze->home_y} + v.y;
    return "The scuttel is on field " + std::to_string(x) + ", " + std::to_string(y) + ", facing " +
           heading_word(v.heading) + ".";
}

void run_window_keep_run_step(App& app) {
    RunSession& run = app.session.run;
    Document& document = app.session.document;
    if (run.step_pending && !run_session_active(run) && run.maze_before_run && document.maze) {
        run.step_pending = false;
        // Back to what was shown before Start, also where Start put back
        // the maze the run before started on.
        const Maze& before = run.maze_shown_before_run ? *run.maze_shown_before_run : *run.maze_before_run;
        undo_step(document.undo, before, *document.maze);
    }
}

void run_window_tick(App& app, int64_t now_ms) {
    RunSession& run = app.session.run;
    run_window_keep_run_step(app);
    if (run.engine) {
        recorder_settle(run.recorder, *run.engine);
    }
    player_window_tick(app, now_ms);
    task_window_tick(app, now_ms);
    Silence silence;
    if (run_session_active(run) && run_silence_due(*run.engine, now_ms, silence)) {
        const std::string hint = diagnosis_silence(silence);
        run.transcript.note(hint);
        transcript_changed(app);
        if (app.console) {
            console_note(*app.console, hint);
        }
    }
    // A screen reader follows the scuttel through the maze view's
    // description, told again only when the place has changed.
    const std::string place = run_window_scuttel_place(app);
    if (place != app.run_window.announced_place) {
        app.run_window.announced_place = place;
        keyboard_announce(app);
    }
    if (app.panels) {
        panels_set_status(*app.panels, run_window_status(app, now_ms));
        const float speed = settings_speed(app.session.settings);
        if (panels_speed(*app.panels) != speed) {
            panels_set_speed(*app.panels, speed);
        }
        const std::string words = run_window_maze_words(app);
        if (words != app.run_window.shown_maze_words) {
            app.run_window.shown_maze_words = words;
            panels_set_maze(*app.panels, words);
        }
        const std::string& controller = app.session.settings.controller;
        if (controller != app.run_window.shown_controller) {
            app.run_window.shown_controller = controller;
            panels_set_controller(*app.panels, controller_display_name(controller), controller);
        }
    }
}

void run_window_stop(App& app) {
    if (app.session.run.engine) {
        run_stop(*app.session.run.engine);
    }
}

void run_window_quit(App& app) {
    RunSession& run = app.session.run;
    if (run.engine) {
        const bool was_active = run_session_active(run);
        run_quit(*run.engine);
        if (was_active) {
            recorder_abandon(run.recorder);
        } else {
            recorder_settle(run.recorder, *run.engine);
        }
    }
}

void run_window_begin_drawing(App& app) {
    if (app.session.run.engine) {
        run_lock(*app.session.run.engine);
    }
    // The sprite is only made and destroyed under the run lock.
    RunWindow& w = app.run_window;
    w.hidden_sprite = nullptr;
    if (Sprite* sprite = w.sprite) {
        if (sprite_hide(*sprite) == 0) {
            w.hidden_sprite = sprite;
        }
    }
}

void run_window_end_drawing(App& app) {
    RunWindow& w = app.run_window;
    if (w.hidden_sprite != nullptr) {
        sprite_show(*w.hidden_sprite, SPRITE_KEEP, SPRITE_KEEP);
        w.hidden_sprite = nullptr;
    }
    if (app.session.run.engine) {
        run_unlock(*app.session.run.engine);
    }
}
