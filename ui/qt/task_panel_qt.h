#pragma once

#include <QDockWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include "ui/task_panel.h"
#include "ui/window.h"

// The Task panel on Qt 6 Widgets: a dock widget on the right of the maze.
// Above, the task's title and its description (Markdown, as Help shows its
// pages) with a button for the next hint; below, the cases, Run, Check All
// and Stop, the progress of Check All, and the chosen case's conditions,
// each with a tick or a cross.

// Creates the Task panel of owner, a window made by window_qt_create,
// hidden until the first task; null when Qt cannot make it. Main thread.
TaskPanelPtr task_panel_qt_create(Window& owner, const TaskPanelHandlers& handlers);

// The widgets, for tests and screenshots.
QDockWidget* task_panel_qt_dock(TaskPanel& panel);
QTextBrowser* task_panel_qt_description(TaskPanel& panel);
QTreeWidget* task_panel_qt_cases(TaskPanel& panel);
