#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "display/trail.h"

// What the window keeps of its runs (App::run_view).
enum class RunEnding { None, Done, Error, Stopped };  // how the last run ended, for the status line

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

struct RunView {
    std::atomic<RunEnding> ending{RunEnding::None};
    std::atomic<bool> done_answered{false};  // the run's d request had its reply
    ScuttelView last_scuttel;
    // The trail of the run and where the scuttel stood at its end; the
    // reader changes them and the paint reads them, both under the run lock.
    Trail trail;
    RunEndPose end_pose;
    std::atomic<bool> show_trail{true};
    // The last run is still to become a step of Undo once it has ended.
    bool step_pending = false;
    // The scuttel's place as the maze view's description last told it.
    std::string announced_place;
};

// The run in the window: Start and Stop, Quit and closing the window during
// a run, and what the run needs of the window (its hooks, the scuttel
// animation, the controller's console). app/ only decides when each is
// called; the run itself is link/run.

// Prepares the window for runs: makes the window's run, fills in the
// animation, sets the run lock around presenting and the cancel of modal
// calls from the reader. Call once the main window exists; false when
// memory runs out.
bool run_window_init();

// Abandons a run still going, as Quit does, and frees the window's run.
// Call before the window goes.
void run_window_finish();

// Start (542): opens the console for the controller of the settings and
// starts it on the current maze; does nothing while a run is active.
void run_window_start();

// Stop (543) and closing the window: ends an active run from the main
// thread, with its Result dialog; does nothing without a run.
void run_window_stop();

// Quit: abandons an active run: the controller is ended, nothing is
// reported, no Result dialog.
void run_window_quit();

// True while a run is active.
bool run_window_active();

// Takes the run lock around drawing on the window surface from the main
// thread, hiding the scuttel (if it is on screen) for the time of it, and
// shows it again where it stood afterwards.
void run_window_begin_drawing();
void run_window_end_drawing();

// The Run menu and its tool bar. Start or Resume (F5) resumes a paused run
// and starts one when none is active; Pause (F6) holds the next request;
// Step (F10) answers exactly one held request, and with no run active
// starts one held before its first request; Stop (Shift+F5) ends the run
// with its Result; Restart (Ctrl+Shift+F5) abandons the run, puts back the
// maze as it was before it and starts anew.
void run_window_resume_or_start();
void run_window_pause();
void run_window_step();
void run_window_restart();
void run_window_set_pause_on_crash(bool on);

// The trail of the run (View > Show Trail, on at first) and the scuttel
// where the last run left it, drawn over the fields by the paint; call it
// between run_window_begin_drawing and run_window_end_drawing.
struct Surface;
struct Trail;
void run_window_set_show_trail(bool on);
bool run_window_show_trail();
void run_window_draw_overlay(Surface& surface);

// The maze changed (an edit, Clear, Load, ...): the last run's trail and
// scuttel go. True when there was one to take away (repaint then). Does
// nothing during a run.
bool run_window_forget_end();

// The player shows a recording's state: this trail, and the scuttel (when
// shown) on field offset (x, y), heading that way, with that frame of its
// picture.
void run_window_set_replayed(Trail trail, bool shown, int32_t x, int32_t y, int32_t heading, int32_t frame_row,
                             int32_t frame_column);

// A run that has ended becomes one step of Undo (the maze before it, the
// maze after it); called by the tick, and before every other step.
void run_window_keep_run_step();

// The panels: made once the main window exists (the transcript is their
// source), with the Run commands on the tool bar.
void run_window_create_panels();

// Where the scuttel of the active run stands, in words for the maze view's
// description ("The scuttel is on field 4, 3, facing up."); "" with no
// active run or no scuttel yet.
std::string run_window_scuttel_place();

// The status line as the tick shows it, and the tick itself (about ten
// times a second, and in tests with a time of their own): the run's state,
// the scuttel's place and counters, and once per silence the hint in the
// status line, the transcript and the console.
std::string run_window_status(int64_t now_ms);
void run_window_tick(int64_t now_ms);
