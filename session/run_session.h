#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/trail.h"
#include "link/marks.h"
#include "link/run.h"
#include "link/transcript.h"
#include "maze/maze.h"
#include "os/process.h"
#include "session/recorder.h"
#include "sim/scuttel.h"

struct Session;

// The runs of a session. The run's reader thread never touches what shows
// the run: it applies each request to the run's own maze and posts what
// happened (a scuttel event with the scuttel as it stood after it, a mark,
// the end of a request whose reply waits, an error, the result, the end)
// to the run session's feed, and wakes whoever shows it. That side takes
// the posts on its own thread, shows them in order (the window animates
// them) and releases each held reply once it has shown its request, so the
// controller goes on only then. At full speed no reply is held: the reader
// does not wait at all, and the posts are taken as often as the window
// shows them.

// What the status line last knew of the scuttel.
struct ScuttelView {
    bool known = false;
    int32_t x = 0, y = 0, heading = 0, load = 0, corn = 0;
    int32_t moves = 0, crashes = 0, delivered = 0, score = 0;
};

// What the status line shows of a scuttel.
ScuttelView scuttel_view(const Scuttel& scuttel);

// Where the scuttel stood at the end of the last run, in offsets from home.
struct RunEndPose {
    bool shown = false;
    int32_t x = 0, y = 0, heading = 0;
    // The frame of the scuttel's picture; a row below 0 for the heading's
    // first.
    int32_t frame_row = -1, frame_column = 0;
};

// One thing a run told, in the order it happened.
struct RunPost {
    enum class Kind : uint8_t {
        Scuttel,  // a scuttel event: event, value, scuttel after it, cell
        Reply,    // the reply to request waits to be released
        Mark,     // a mark of the controller: mark
        Running,  // the run started (running) or ended
        Exited,   // the controller ended by itself: text says how
        Error,    // the run failed: text is what the learner reads
        Result,   // the run's result: result
        Ended,    // the run has ended: outcome
    };
    Kind kind = Kind::Scuttel;
    ScuttelEvent event = ScuttelEvent::Created;
    int32_t value = 0;
    Scuttel scuttel{};  // its maze and observer unset
    Cell cell = 0;      // FieldChanged: the scuttel's field as it is now
    int64_t request = 0;
    Mark mark{};
    bool running = false;
    RunResult result{};
    RunOutcome outcome = RunOutcome::None;
    std::string text;
};

// What the reader has posted and the showing side has not taken yet.
struct RunFeed {
    std::mutex mutex;
    std::vector<RunPost> posts;
    std::string output;                   // the controller's standard error
    std::atomic<bool> transcript{false};  // the transcript has new lines
    bool woken = false;                   // woken, and nothing taken since
};

// How the reader wakes the side that shows the run: called from any thread,
// once until that side takes the posts.
struct RunWake {
    void (*wake)(void* context) = nullptr;
    void* context = nullptr;
};

// What the next start adds for a run of a task's case (app/task_window.h):
// the case's seed, the controller's own folder, the suite's request limit
// and how the status bar names the run's maze; each start takes them, and
// a run without them gets none.
struct RunCase {
    std::vector<std::string> environment;
    std::string working_directory;
    int64_t max_requests = 0;
    std::string maze_words;  // "case corner"
};

struct RunSession {
    RunPtr engine;                    // made by run_session_init
    ProcessReaper* reaper = nullptr;  // the program's, when it is a subreaper
    Transcript transcript;            // of the last run; the reader adds its lines
    RunRecorder recorder;             // of the last run; the reader writes it
    std::unique_ptr<Maze> live;       // the run's own maze, the reader's while it runs
    // What the request being served told so far: the reader's alone, posted
    // to the feed whole once the request is applied (or the run ends).
    std::vector<RunPost> told;
    RunFeed feed;
    RunWake wake;
    // A run of a task's case during Check All goes at full speed whatever
    // the speed setting (the reader reads it).
    std::atomic<bool> full_speed{false};

    // The rest belongs to the side that shows the run, on its own thread.
    // From the start of a run until its end has been shown.
    bool showing = false;
    // Stopped or quit: what is left of the run is shown without animation;
    // quiet: and without its message and its Result (Quit).
    bool cut = false;
    bool quiet = false;
    RunCase next_case;
    // How a run of a task's case ends: without the Result dialog (the Task
    // panel shows the result), and during Check All without a message box
    // for an error.
    bool quiet_result = false;
    bool quiet_errors = false;
    std::unique_ptr<Maze> maze_before_run;  // the maze the last run started on
    // Each run starts on the maze the last one started on, put back over
    // what that run left, unless the maze was changed since (an edit, Undo,
    // Load: maze_edited) or the settings ask for the maze as the last run
    // left it. start_changed: the maze the last run started on had changes
    // that are not in the file (put back, the document has them again).
    bool maze_edited = true;
    bool start_changed = false;
    // What the maze showed before a start put back the last run's, when it
    // did: the run's step of Undo goes back to it.
    std::unique_ptr<Maze> maze_shown_before_run;
    // Which maze the last run used, in words: "maze7.maz, as loaded".
    std::string maze_words;
    bool step_pending = false;    // the last run is still to become a step of Undo
    bool pause_on_crash = false;  // Run > Pause on Crash, kept from run to run
    // The scuttel as shown so far, and as the status line last knew it.
    bool scuttel_present = false;
    Scuttel scuttel{};
    ScuttelView last_scuttel;
    // The trail of the run as shown so far and where the scuttel ended.
    Trail trail;
    RunEndPose end_pose;
    // The marks of the run as shown so far, kept after it until the next
    // run starts or the maze changes.
    Marks marks;
};

// Makes the session's run with the hooks that post; false when memory runs
// out.
bool run_session_init(Session& session);

// Abandons a run still going, as Quit does, removes the recording and frees
// the run.
void run_session_finish(Session& session);

// Before a start: the run that has ended becomes its step of Undo, and the
// maze the next run starts on is put in place (session_next_start_maze).
// True when the document's maze was put back.
bool run_session_put_back(Session& session);

// Starts a run of argv (the controller and its arguments, as
// controller_argv makes them of the settings' controller) on a copy of the
// document's maze, held before its first request when paused, recorded;
// the maze as it was is kept for Restart and Undo. Does nothing while a run
// is shown or without a maze. What the start told (also a failure to
// start) is posted.
void run_session_start(Session& session, bool paused, const std::vector<std::string>& argv);

// Stop: ends an active run; its message and its Result are posted, to be
// shown; false when no run was active. Quit: abandons it; nothing of its
// end is shown.
bool run_session_stop(Session& session);
void run_session_quit(Session& session);

// From the start of a run until the showing side has shown its end.
bool run_session_active(const RunSession& run);

// Takes what the reader posted into posts (what posts held is dropped, its
// room kept for the next posts), the controller's output and whether the
// transcript has new lines.
void run_session_take(RunSession& run, std::vector<RunPost>& posts, std::string& output, bool& transcript);

// Whether nothing is left to take and the run has ended: its end can be
// shown.
bool run_session_settled(RunSession& run);

// Whether everything posted so far has been taken.
bool run_session_taken(RunSession& run);

// A Scuttel post as shown: the scuttel, and for FieldChanged the field of
// the document's maze (a change to save). Then, once the showing side has
// drawn it, its mark on the trail (and the end pose, at Destroyed).
void run_session_apply(Session& session, const RunPost& post);
TrailNote run_session_note(Session& session, const RunPost& post);

// The held reply to request goes.
void run_session_release(RunSession& run, int64_t request);

// The end of the run has been shown: the document takes the run's maze.
void run_session_end_shown(Session& session);

// The scuttel as the status line shows it: the run's, the last known
// between runs.
ScuttelView run_session_scuttel(const RunSession& run);

// The maze changed (an edit, Clear, Load, ...): the last run's trail,
// marks and scuttel go, and the next run starts on the maze as it now
// stands. True when there was a trail, marks or scuttel to take away. Does
// nothing during a run.
bool run_session_forget_end(RunSession& run);

// A run that has ended becomes one step of Undo (the maze before it, the
// maze after it).
void run_session_keep_step(Session& session);
