#pragma once

#include <cstdint>

#include "ui/window.h"

struct App;

// Edits the document's maze for a press of button at client pixel (x, y) with
// modifiers (MODIFIER_SHIFT, MODIFIER_CONTROL; Control wins over Shift):
// the left button toggles the wall nearest to the pointer, with Control
// clears the field's walls, with Shift makes it the home field; the right
// button adds corn and the middle one takes it away, 1 or with Shift 5 at
// a time modulo 256, with Control sets it to 0, the home field left alone.
// Redraws the field and sets the title. Does nothing while a run is
// active, or on the maze's outer west column and north row of pixels.
void on_mouse_press(App& app, MouseButton button, uint32_t modifiers, int32_t x, int32_t y);
