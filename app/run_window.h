#pragma once

#include <cstdint>
#include <string>

struct App;

// The run in the window: Start and Stop, Quit and closing the window during
// a run, and what the run needs of the window (its hooks, the scuttel
// animation, the controller's console). app/ only decides when each is
// called; the run itself is link/run, held by the session (RunSession).

// Prepares the window for runs: makes the session's run, fills in the
// animation, sets the run lock around presenting and the cancel of modal
// calls from the reader. Call once the main window exists; false when
// memory runs out.
bool run_window_init(App& app);

// Abandons a run still going, as Quit does, and frees the session's run.
// Call before the window goes.
void run_window_finish(App& app);

// Start (542): opens the console for the controller of the settings and
// starts it on the document's maze; does nothing while a run is active.
void run_window_start(App& app);

// Stop (543) and closing the window: ends an active run from the main
// thread, with its Result dialog; does nothing without a run.
void run_window_stop(App& app);

// Quit: abandons an active run: the controller is ended, nothing is
// reported, no Result dialog.
void run_window_quit(App& app);

// Takes the run lock around drawing on the window surface from the main
// thread, hiding the scuttel (if it is on screen) for the time of it, and
// shows it again where it stood afterwards.
void run_window_begin_drawing(App& app);
void run_window_end_drawing(App& app);

// The Run menu and its tool bar. Start or Resume (F5) resumes a paused run
// and starts one when none is active; Pause (F6) holds the next request;
// Step (F10) answers exactly one held request, and with no run active
// starts one held before its first request; Stop (Shift+F5) ends the run
// with its Result; Restart (Ctrl+Shift+F5) abandons the run, puts back the
// maze as it was before it and starts anew.
void run_window_resume_or_start(App& app);
void run_window_pause(App& app);
void run_window_step(App& app);
void run_window_restart(App& app);

// Run > Pause on Crash and View > Show Trail (on at first), with their
// check marks.
void run_window_set_pause_on_crash(App& app, bool on);
void run_window_set_show_trail(App& app, bool on);

// Run > Start on the Maze as the Last Run Left It (off at first, kept
// between launches), with its check mark.
void run_window_set_start_as_left(App& app, bool on);

// A run that has ended becomes one step of Undo (the maze before it, the
// maze after it); called by the tick, and before every other step.
void run_window_keep_run_step(App& app);

// The panels: made once the main window exists (the transcript is their
// source), with the Run commands on the tool bar.
void run_window_create_panels(App& app);

// Where the scuttel of the active run stands, in words for the maze view's
// description ("The scuttel is on field 4, 3, facing up."); "" with no
// active run or no scuttel yet.
std::string run_window_scuttel_place(App& app);

// Which maze the run uses, for the status bar: the running one's, else the
// one the next run starts on ("maze7.maz, as loaded"); "" while a
// recording plays.
std::string run_window_maze_words(App& app);

// The status line as the tick shows it, and the tick itself (about ten
// times a second, and in tests with a time of their own): the run's state,
// the scuttel's place and counters, and once per silence the hint in the
// status line, the transcript and the console.
std::string run_window_status(App& app, int64_t now_ms);
void run_window_tick(App& app, int64_t now_ms);
