#include "session/run_session.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/diagnosis.h"
#include "link/explain.h"
#include "link/recording.h"
#include "session/session.h"

namespace {

// The hooks of the run; their context is the session. The reader calls
// them, and so does the showing side's thread inside run_start, run_stop
// and run_quit: they post and wake, and wait for nothing.

Session& session_of(void* context) { return *static_cast<Session*>(context); }

void wake(RunSession& run) {
    if (run.wake.wake != nullptr) {
        run.wake.wake(run.wake.context);
    }
}

// Posts what the request told so far, and last after it when there is
// one, and wakes the showing side, unless it is woken already.
void post_told(RunSession& run, RunPost* last = nullptr) {
    bool was_woken = false;
    {
        std::lock_guard<std::mutex> guard(run.feed.mutex);
        if (run.feed.posts.empty()) {
            run.feed.posts.swap(run.told);
        } else {
            run.feed.posts.insert(run.feed.posts.end(), std::make_move_iterator(run.told.begin()),
                                  std::make_move_iterator(run.told.end()));
            run.told.clear();
        }
        if (last != nullptr) {
            run.feed.posts.push_back(std::move(*last));
        }
        was_woken = run.feed.woken;
        run.feed.woken = true;
    }
    if (!was_woken) {
        wake(run);
    }
}

void post(RunSession& run, RunPost last) { post_told(run, &last); }

RunPost post_of(RunPost::Kind kind) {
    RunPost p;
    p.kind = kind;
    return p;
}

void hook_set_running(void* context, bool running) {
    RunPost p = post_of(RunPost::Kind::Running);
    p.running = running;
    post(session_of(context).run, std::move(p));
}

// What happened in plain words and what to do first, then the request and
// its fault, then the message and its number; the transcript keeps it
// where the failing request is marked.
void hook_report_error(void* context, int32_t code, const char* detail, const char* controller) {
    RunSession& run = session_of(context).run;
    const std::string text = run_error_text(*run.engine, code, detail != nullptr ? detail : "", controller);
    run.transcript.fail();
    run.transcript.note(text);
    run.feed.transcript = true;
    RunPost p = post_of(RunPost::Kind::Error);
    p.text = text;
    post(run, std::move(p));
}

void hook_show_result(void* context, const RunResult& result) {
    RunPost p = post_of(RunPost::Kind::Result);
    p.result = result;
    post(session_of(context).run, std::move(p));
}

void hook_ended(void* context, RunOutcome outcome) {
    RunPost p = post_of(RunPost::Kind::Ended);
    p.outcome = outcome;
    post(session_of(context).run, std::move(p));
}

void hook_trace(void* context, TraceKind kind, const char* bytes, size_t size) {
    RunSession& run = session_of(context).run;
    recorder_trace(run.recorder, kind, bytes, size);
    if (kind == TraceKind::Reply) {
        run.transcript.reply(bytes, size);
    } else {
        run.transcript.request(kind, bytes, size);
    }
    run.feed.transcript.store(true, std::memory_order_relaxed);
}

void hook_controller_output(void* context, const char* bytes, size_t size) {
    RunSession& run = session_of(context).run;
    bool was_woken = false;
    {
        std::lock_guard<std::mutex> guard(run.feed.mutex);
        run.feed.output.append(bytes, size);
        was_woken = run.feed.woken;
        run.feed.woken = true;
    }
    if (!was_woken) {
        wake(run);
    }
}

void hook_controller_exited(void* context, const char* controller, const char* description) {
    // The run's own copy of the path: Select Scuttel may change the
    // settings meanwhile.
    RunPost p = post_of(RunPost::Kind::Exited);
    p.text = std::string(controller) + " " + description;
    post(session_of(context).run, std::move(p));
}

void hook_mark(void* context, const Mark& mark) {
    RunPost& p = session_of(context).run.told.emplace_back();
    p.kind = RunPost::Kind::Mark;
    p.mark = mark;
}

// A request has been applied: what it told is posted. Below full speed it
// is shown before it is answered.
bool hook_hold_reply(void* context, int64_t request) {
    Session& session = session_of(context);
    if (session.run.full_speed || !(settings_speed(session.settings) < 100.0f)) {
        post_told(session.run);
        return false;
    }
    RunPost p = post_of(RunPost::Kind::Reply);
    p.request = request;
    post(session.run, std::move(p));
    return true;
}

// What the scuttel did is told with the request, or the end of the run
// (Destroyed).
void post_scuttel(void* context, Scuttel& scuttel, ScuttelEvent event, int32_t value) {
    RunPost& p = session_of(context).run.told.emplace_back();
    p.kind = RunPost::Kind::Scuttel;
    p.event = event;
    p.value = value;
    p.scuttel = scuttel;
    p.scuttel.maze = nullptr;
    p.scuttel.observer = nullptr;
    p.scuttel.observer_context = nullptr;
    if (event == ScuttelEvent::FieldChanged) {
        int32_t x = 0, y = 0;
        scuttel_position(scuttel, x, y);
        p.cell = maze_cell(*scuttel.maze, scuttel.maze->home_x + x, scuttel.maze->home_y + y);
    }
}

RunHooks hooks_of(Session& session) {
    RunHooks hooks;
    hooks.context = &session;
    hooks.set_running = hook_set_running;
    hooks.report_error = hook_report_error;
    hooks.show_result = hook_show_result;
    hooks.ended = hook_ended;
    hooks.trace = hook_trace;
    hooks.observer = post_scuttel;
    hooks.controller_output = hook_controller_output;
    hooks.controller_exited = hook_controller_exited;
    hooks.mark = hook_mark;
    hooks.hold_reply = hook_hold_reply;
    return hooks;
}

}  // namespace

ScuttelView scuttel_view(const Scuttel& s) {
    ScuttelView v;
    v.known = true;
    scuttel_position(s, v.x, v.y);
    v.heading = scuttel_heading(s);
    v.load = scuttel_load(s);
    v.corn = s.maze != nullptr ? scuttel_corn_here(s) : 0;
    v.moves = s.moves;
    v.crashes = s.crashes;
    v.delivered = s.delivered;
    v.score = s.score;
    return v;
}

bool run_session_init(Session& session) {
    RunSession& run = session.run;
    run.engine.reset(run_create(hooks_of(session)));
    if (!run.engine) {
        return false;
    }
    run_set_pause_on_crash(*run.engine, run.pause_on_crash);
    return true;
}

void run_session_finish(Session& session) {
    RunSession& run = session.run;
    run_session_quit(session);
    recorder_finish(run.recorder);
    run.engine.reset();
}

bool run_session_put_back(Session& session) {
    RunSession& run = session.run;
    Document& document = session.document;
    run_session_keep_step(session);
    // Each run starts on the maze the last one started on, unless the maze
    // was changed since or the settings ask for it as the last run left it.
    run.maze_words = run.next_case.maze_words.empty() ? session_next_maze_words(session) : run.next_case.maze_words;
    run.maze_shown_before_run.reset();
    const Maze* start_maze = session_next_start_maze(session);
    if (start_maze == nullptr) {
        return false;
    }
    run.maze_shown_before_run = std::make_unique<Maze>(*document.maze);
    *document.maze = *start_maze;
    document.changed = run.start_changed;
    return true;
}

void run_session_start(Session& session, bool paused, const std::vector<std::string>& argv) {
    RunSession& run = session.run;
    Document& document = session.document;
    if (!run.engine || run.showing || !document.maze || argv.empty()) {
        return;
    }
    const std::string& controller = argv[0];
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    run.transcript.clear();
    run.feed.transcript = true;
    run.maze_before_run = std::make_unique<Maze>(*document.maze);
    run.start_changed = document.changed;
    run.step_pending = true;
    run.maze_edited = false;
    run.live = std::make_unique<Maze>(*document.maze);
    run.trail = Trail{};
    run.end_pose = RunEndPose{};
    marks_reset(run.marks, document.maze->xext, document.maze->yext);
    run.scuttel_present = false;
    run.last_scuttel = ScuttelView{};
    run.showing = true;
    run.cut = false;
    run.quiet = false;
    run_set_start_paused(*run.engine, paused);
    recorder_settle(run.recorder, *run.engine);
    recorder_begin(run.recorder, recording_maze_text(*run.live), controller, arguments);
    ProcessOptions options;
    options.reaper = run.reaper;
    // A task's case: as scuttel grade runs it. Each start takes them.
    RunCase taken = std::move(run.next_case);
    run.next_case = RunCase{};
    options.environment = std::move(taken.environment);
    options.working_directory = std::move(taken.working_directory);
    run_set_request_limit(*run.engine, taken.max_requests);
    run_start(*run.engine, *run.live, controller, arguments, options);
}

bool run_session_stop(Session& session) {
    RunSession& run = session.run;
    if (!run.engine || !run_active(*run.engine)) {
        return false;
    }
    run.cut = true;
    return run_stop(*run.engine);
}

void run_session_quit(Session& session) {
    RunSession& run = session.run;
    if (!run.engine) {
        return;
    }
    const bool was_active = run_active(*run.engine);
    if (run.showing) {
        run.cut = true;
        run.quiet = true;
    }
    run_quit(*run.engine);
    post_told(run);  // the end of the scuttel, which the reader's Quit tells no more
    if (was_active) {
        recorder_abandon(run.recorder);
    } else {
        recorder_settle(run.recorder, *run.engine);
    }
}

bool run_session_active(const RunSession& run) { return run.showing; }

void run_session_take(RunSession& run, std::vector<RunPost>& posts, std::string& output, bool& transcript) {
    posts.clear();  // its room goes back to the feed
    output.clear();
    {
        std::lock_guard<std::mutex> guard(run.feed.mutex);
        posts.swap(run.feed.posts);
        output.swap(run.feed.output);
        run.feed.woken = false;
    }
    transcript = run.feed.transcript.exchange(false);
}

bool run_session_settled(RunSession& run) {
    if (!run.showing || !run.engine || run_state(*run.engine) != RunState::Idle) {
        return false;
    }
    std::lock_guard<std::mutex> guard(run.feed.mutex);
    return run.feed.posts.empty() && run.feed.output.empty();
}

bool run_session_taken(RunSession& run) {
    std::lock_guard<std::mutex> guard(run.feed.mutex);
    return run.feed.posts.empty() && run.feed.output.empty();
}

void run_session_apply(Session& session, const RunPost& post) {
    RunSession& run = session.run;
    Maze* maze = session.document.maze.get();
    run.scuttel = post.scuttel;
    run.scuttel.maze = maze;
    run.scuttel_present = post.event != ScuttelEvent::Destroyed;
    if (post.event == ScuttelEvent::FieldChanged && maze != nullptr) {
        // The corn the scuttel takes or drops is a change to the maze.
        int32_t x = 0, y = 0;
        scuttel_position(run.scuttel, x, y);
        maze_set_cell(*maze, maze->home_x + x, maze->home_y + y, CELL_CORN, post.cell);
        session.document.changed = true;
    }
}

TrailNote run_session_note(Session& session, const RunPost& post) {
    RunSession& run = session.run;
    Scuttel scuttel = post.scuttel;
    scuttel.maze = session.document.maze.get();
    const TrailNote note = trail_note(run.trail, scuttel, post.event);
    if (post.event == ScuttelEvent::Created) {
        run.end_pose = RunEndPose{};
    } else if (post.event == ScuttelEvent::Destroyed) {
        // The scuttel stays drawn where the run left it, and the status
        // line keeps its last state.
        int32_t x = 0, y = 0;
        scuttel_position(scuttel, x, y);
        run.end_pose = RunEndPose{true, x, y, scuttel_heading(scuttel)};
        run.last_scuttel = scuttel_view(scuttel);
    }
    return note;
}

void run_session_release(RunSession& run, int64_t request) {
    if (run.engine) {
        run_release_reply(*run.engine, request);
    }
}

void run_session_end_shown(Session& session) {
    RunSession& run = session.run;
    Document& document = session.document;
    if (run.live && document.maze && !maze_same(*run.live, *document.maze)) {
        // What the window did not get to show of a run cut short.
        *document.maze = *run.live;
        document.changed = true;
    }
    run.live.reset();
    run.showing = false;
    run.cut = false;
    run.quiet = false;
}

ScuttelView run_session_scuttel(const RunSession& run) {
    return run.scuttel_present ? scuttel_view(run.scuttel) : run.last_scuttel;
}

bool run_session_forget_end(RunSession& run) {
    if (run.showing) {
        return false;
    }
    run.maze_edited = true;
    const bool had =
        run.end_pose.shown || run.trail.path.size() > 1 || !run.trail.crashes.empty() || !marks_empty(run.marks);
    run.trail = Trail{};
    run.end_pose = RunEndPose{};
    marks_reset(run.marks, 0, 0);
    return had;
}

void run_session_keep_step(Session& session) {
    RunSession& run = session.run;
    Document& document = session.document;
    if (run.step_pending && !run.showing && run.maze_before_run && document.maze) {
        run.step_pending = false;
        // Back to what was shown before Start, also where Start put back
        // the maze the run before started on.
        const Maze& before = run.maze_shown_before_run ? *run.maze_shown_before_run : *run.maze_before_run;
        undo_step(document.undo, before, *document.maze);
    }
}
