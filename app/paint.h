#pragma once

struct App;
struct Surface;

// The paint of the main window: the fields the surface holds of the maze
// the session shows, the trail (View > Show Trail) and the scuttel where
// the last run left it, or the player's trail and scuttel; then the title.
// During a run the reader draws the scuttel on the same surface: the run
// lock keeps it out while the scuttel is taken away, every field is drawn
// and the scuttel put back where it stood.
void main_window_paint(App& app);

// The trail and the scuttel that stand still, drawn over the fields; call
// it between run_window_begin_drawing and run_window_end_drawing.
void paint_overlay(App& app, Surface& surface);
