#pragma once

struct App;

// The Run menu, its tool bar, and Start and Stop of the Actions menu, on
// the session's run (session/run_session.h) shown in the window
// (app/run_view.h).
//
// Start (542) opens the console for the controller of the settings and
// starts it on the document's maze; Start or Resume (F5) resumes a paused
// run and starts one when none is active; Pause (F6) holds the next
// request; Step (F10) answers exactly one held request, and with no run
// active starts one held before its first request; Stop (543, Shift+F5)
// ends the run with its Result, also when closing the window; Restart
// (Ctrl+Shift+F5) abandons the run, puts back the maze as it was before it
// and starts anew. Quit abandons a run: nothing is reported, no Result.
void run_menu_start(App& app);
void run_menu_resume_or_start(App& app);
void run_menu_pause(App& app);
void run_menu_step(App& app);
void run_menu_stop(App& app);
void run_menu_restart(App& app);
void run_menu_quit(App& app);

// Whether each can act now: Pause while a run goes unpaused, Step while a
// run is paused or none is active, Stop while a run is active.
bool run_menu_can_pause(const App& app);
bool run_menu_can_step(const App& app);
bool run_menu_can_stop(const App& app);

// Run > Pause on Crash, with its check mark.
void run_menu_set_pause_on_crash(App& app, bool on);

// View > Follow Scuttel (on at every start), with its check mark; the user
// scrolling the view during a run turns it off.
void run_menu_set_follow(App& app, bool on);
void run_menu_user_scrolled(App& app);

// Run > Start on the Maze as the Last Run Left It (off at first, kept
// between launches), with its check mark.
void run_menu_set_start_as_left(App& app, bool on);
