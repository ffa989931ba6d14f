#pragma once

#include <cstdint>

struct App;

// The run as the window shows it, all on the window's thread. The reader
// posts what each request did to the session (session/run_session.h) and
// wakes the window; the window takes the posts and shows them in order:
// the scuttel walks and turns on the surface at the speed of the settings,
// paced by the window's timer, the trail grows under it, the console and
// the transcript follow, the run's message and its Result open; a request
// whose reply is held is released once its animation is over. At full
// speed nothing is drawn during the run, and the posts are taken at most
// 60 times a second.

// Hooks the session's run up to the window (its wake); call once the main
// window exists. False when memory runs out.
bool run_view_init(App& app);

// Abandons a run still going, as Quit does, and frees the session's run.
// Call before the window goes.
void run_view_finish(App& app);

// The window's wake and timer: shows what is due.
void run_view_wake(App& app);
void run_view_timer(App& app);

// Shows every post taken and to take at once: what is left of a run that
// was stopped or quit (without animation), and its end.
void run_view_flush(App& app);

// The scuttel's sprite off the surface and back, around drawing under it
// (a repaint); hide returns whether it was on the surface.
bool run_view_hide_scuttel(App& app);
void run_view_show_scuttel(App& app);
