#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "display/trail.h"
#include "link/marks.h"
#include "link/run.h"
#include "link/transcript.h"
#include "maze/maze.h"
#include "os/process.h"
#include "session/recorder.h"

// What the status line last knew of the scuttel: the slot is emptied at the
// end of a run, and the counters stay readable after it.
struct ScuttelView {
    bool known = false;
    int32_t x = 0, y = 0, heading = 0, load = 0, corn = 0;
    int32_t moves = 0, crashes = 0, delivered = 0, score = 0;
};

// Where the scuttel stood at the end of the last run, in offsets from home.
struct RunEndPose {
    bool shown = false;
    int32_t x = 0, y = 0, heading = 0;
    // The frame of the scuttel's picture; a row below 0 for the heading's
    // first.
    int32_t frame_row = -1, frame_column = 0;
};

// The runs of a session: the run itself, its transcript and its recording,
// the trail it walked and where its scuttel ended, and the maze as it was
// before it (for Restart and for its step of Undo).
struct RunSession {
    RunPtr engine;                          // made by whoever hooks it up
    ProcessReaper* reaper = nullptr;        // the program's, when it is a subreaper
    Transcript transcript;                  // of the last run
    RunRecorder recorder;                   // of the last run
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
    // The last run is still to become a step of Undo once it has ended.
    bool step_pending = false;
    bool pause_on_crash = false;             // Run > Pause on Crash, kept from run to run
    std::atomic<bool> done_answered{false};  // the run's d request had its reply
    ScuttelView last_scuttel;
    // The trail of the run and where the scuttel stood at its end; the
    // reader changes them and the paint reads them, both under the run lock.
    Trail trail;
    RunEndPose end_pose;
    // The marks of the run, kept after it until the next run starts or the
    // maze changes; changed and read as the trail is.
    Marks marks;
};

// True from the start of the run's controller until the run has been ended.
bool run_session_active(const RunSession& run);

// The maze changed (an edit, Clear, Load, ...): the last run's trail,
// marks and scuttel go, and the next run starts on the maze as it now
// stands. True when there was a trail, marks or scuttel to take away. Does
// nothing during a run.
bool run_session_forget_end(RunSession& run);
