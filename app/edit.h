#pragma once

#include <cstdint>

#include "ui/window.h"

struct App;

// An edit of the document's maze with the mouse or the keys: a press of
// button at client pixel (x, y) as app/mouse.h edits for it, kept as one
// step of Undo. While a recording plays, it first asks whether to leave
// the player (on the maze as it showed it) and does nothing when not; the
// last run's trail and scuttel go with the first edit.
void edit_press(App& app, MouseButton button, uint32_t modifiers, int32_t x, int32_t y);
