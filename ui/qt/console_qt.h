#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "ui/console.h"
#include "ui/window.h"

// The console on Qt 6 Widgets: a dock panel of the main window with a
// read-only text view in the system's fixed-width font. Writes from any
// thread gather in a buffer that the main thread shows in one go.

// Creates the console of owner, a window made by window_qt_create, hidden
// until console_open; null when Qt cannot make one. Main thread.
ConsolePtr console_qt_create(Window& owner);

// The console's top-level widget and its text view, for tests; null once
// the widget is gone.
QWidget* console_qt_widget(Console& console);
QPlainTextEdit* console_qt_view(Console& console);
