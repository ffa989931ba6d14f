#pragma once

// The run in the window: Start and Stop, Quit and closing the window during
// a run, and what the run needs of the window (its hooks, the scuttel
// animation, the controller's console). app/ only decides when each is
// called; the run itself is link/run.

// Prepares the window for runs: the animation's context and wait, the run
// lock around presenting, the cancel of modal calls from the reader. Call
// once the main window exists.
void run_window_init();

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
