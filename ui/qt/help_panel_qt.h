#pragma once

#include <QDockWidget>
#include <QTabBar>
#include <QTextBrowser>

#include "ui/help_panel.h"
#include "ui/window.h"

// The help panel on Qt 6 Widgets: a dock panel of the main window, right
// of the maze, with a tab for each page above a text browser that shows
// its Markdown.

// Creates the help panel of owner, a window made by window_qt_create,
// hidden until help_panel_show (or a restored layout) shows it; null when
// Qt cannot make one. Main thread.
HelpPanelPtr help_panel_qt_create(Window& owner, const std::vector<HelpPage>& pages);

// Its widgets, for tests; null once they are gone.
QDockWidget* help_panel_qt_dock(HelpPanel& help);
QTabBar* help_panel_qt_tabs(HelpPanel& help);
QTextBrowser* help_panel_qt_text(HelpPanel& help);
