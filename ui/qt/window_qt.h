#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QMainWindow>
#include <QWidget>

#include "ui/window.h"

// The window on Qt 6 Widgets. A QApplication must exist on the thread that
// creates it, which becomes the main thread.

// Creates the main window; null when Qt cannot make one.
WindowPtr window_qt_create(const WindowSpec& spec);

// The top-level widget and the widget of the client area (the view's
// viewport, where the picture is shown and clicked) of a window made by
// window_qt_create, for tests and screenshots.
QMainWindow* window_qt_main(Window& window);
QWidget* window_qt_client(Window& window);

// The scrolling view around the client area (its scroll bars).
QAbstractScrollArea* window_qt_view(Window& window);

// The whole multiple at which the surface is shown for a device pixel
// ratio: sharp pixels, never smaller than the surface itself.
int window_qt_scale(double device_pixel_ratio);

// The font window titles are drawn in, as far as Qt knows it (the title bar
// font of the platform's theme, bold); every dialog is wide enough for its
// title in it.
QFont window_qt_title_font();
