#pragma once

#include <cstdint>
#include <string>

#include "session/task.h"
#include "ui/task_panel.h"

struct App;

// Tasks in the window: File > Open Task... opens a suite as the session's
// task and shows the Task panel; choosing a case there shows its maze; Run
// runs the chosen case animated, with every feature of a run in the
// window; Check All runs each visible case at full speed, one after
// another. Every run of a case is judged by its rule as scuttel grade
// judges it, and the task file, the case chosen and each case's result are
// remembered per task file. Help > Course lists the course's exercises and
// opens one as a task.

// What the Task panel shows of task: its description and the hints shown,
// the visible cases with their last results, and the chosen case's
// conditions with what its last run reached (or what they ask, before a
// run). running: a run of the window is going, so nothing can be started.
TaskPanelView task_view(const TaskSession& task, bool running);

// Makes the Task panel once the main window exists, lists the course in
// Help > Course, and opens the task of the last launch again (quietly:
// one that is gone is forgotten).
void task_window_init(App& app);

// Shows the chosen case's maze of the task opened again, once the window
// is shown; nothing without one.
void task_window_restore(App& app);

// File > Open Task...: asks for a suite file and opens it.
void task_window_open_dialog(App& app);

// Opens the suite at path as the task: its remembered case, results and
// hints come back, the panel shows it and the window the chosen case's
// maze (the unsaved changes of the maze asked about first). A suite with a
// fault is refused in a box, with the file, line and key. False when it
// was not opened. Nothing during a run.
bool task_window_open(App& app, const std::string& path);

// Help > Course: the exercise at index of the list, opened as a task.
void task_window_open_exercise(App& app, int index);

// The Task panel's buttons and list, as the learner uses them.
void task_window_choose(App& app, size_t position);
void task_window_run(App& app);
void task_window_check_all(App& app);
void task_window_stop(App& app);
void task_window_next_hint(App& app);

// View > Task Panel.
void task_window_show_panel(App& app, bool shown);

// The tick of the window (about ten times a second): ends a run of Check
// All past the task's time limit, judges a run of a case that has ended,
// and starts the next case of Check All.
void task_window_tick(App& app, int64_t now_ms);

// Writes what is remembered of the task: the file, and for it the case
// chosen, the results and the hints shown.
void task_window_keep(App& app);
