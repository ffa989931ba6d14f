#pragma once

#include <QDockWidget>
#include <QSlider>
#include <QTableView>
#include <QToolBar>

#include "ui/panels.h"
#include "ui/window.h"

// The panels on Qt 6 Widgets: a tool bar and a status bar of the main
// window, and the transcript as a dock widget below the maze, tabbed with
// the console's dock. A timer on the main thread ticks ten times a second;
// each tick shows what the other threads have sent since the last one, so
// a run at full speed costs the panels ten updates a second.

// Creates the panels of owner, a window made by window_qt_create; null
// when Qt cannot make them. Main thread.
PanelsPtr panels_qt_create(Window& owner, const PanelsSpec& spec);

// The widgets, for tests and screenshots.
QDockWidget* panels_qt_dock(Panels& panels, PanelKind kind);
QTableView* panels_qt_transcript_view(Panels& panels);
QToolBar* panels_qt_tool_bar(Panels& panels);
QSlider* panels_qt_speed_slider(Panels& panels);
QSlider* panels_qt_position_slider(Panels& panels);
