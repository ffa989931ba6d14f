#pragma once

#include <cstdint>

#include "display/surface.h"
#include "link/marks.h"
#include "maze/maze.h"

// The fields a window surface holds: the part of the maze's picture it
// shows (display/surface.h's offset), with a field to spare on each side.
struct FieldRange {
    int32_t x_first, x_last;  // empty when x_first > x_last
    int32_t y_first, y_last;
};
FieldRange visible_fields(const Surface& surface, const Maze& maze);

// Paints the fields the surface holds, in the order a repaint of the whole
// maze paints them (x from the right, y from the top), so the pixels are
// those of the whole picture.
void paint_visible_fields(Surface& surface, const Maze& maze, const Marks* marks = nullptr);

struct Window;
struct App;

// The View menu's zoom commands (Zoom In, Zoom Out, Actual Size, Fit to
// Window) on the window.
void zoom_command(Window& window, int32_t id);

// View > Show Trail and View > Show Marks, with their check marks; the
// window is repainted.
void view_set_show_trail(App& app, bool on);
void view_set_show_marks(App& app, bool on);

// Sizes the main window to the maze it shows (where the user has not sized
// it), sets the drawing origin (App::geometry), scrolls the home field into
// the middle of the view when show_home (a new maze: not after Undo), and
// invalidates the window.
void fit_window(App& app, bool show_home = true);

// Scrolls the home field of the maze shown into the middle of the view.
void view_show_home(App& app);
