#pragma once

struct App;
struct Surface;

// The paint of the main window: the fields the surface holds of the maze
// the session shows, the trail (View > Show Trail) and the scuttel where
// the last run left it, or the player's trail and scuttel; then the title.
// During a run the scuttel's sprite is taken off the surface, every field
// is drawn and the sprite put back where it stood.
void main_window_paint(App& app);

// The trail and the scuttel that stand still, drawn over the fields.
void paint_overlay(App& app, Surface& surface);
