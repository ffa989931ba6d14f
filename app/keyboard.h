#pragma once

#include <cstdint>
#include <string>

#include "maze/maze.h"
#include "ui/window.h"

struct App;

// Editing with the keyboard: a field cursor, shown as a focus frame and
// moved with the arrow keys (Up is north, +y), that edits its field by the
// mouse's own rules, as the mouse press each key stands for:
//   Shift+arrow  toggles the wall on that side     (left press by that wall)
//   Delete       takes the field's walls away      (Control+left press)
//   + (or =)     one grain more, with Shift five   (right press)
//   -            one grain less, with Shift five   (middle press)
//   0            no corn                           (Control+right press)
//   H            makes the field the home          (Shift+left press)
// Every key says the field under the cursor in words to a screen reader.

// The key handler of the main window.
void on_key_press(App& app, WindowKey key, uint32_t modifiers);

// The cursor's field; it starts on the home field.
void keyboard_cursor(App& app, int32_t& x, int32_t& y);

// Puts the cursor on field (x, y), kept inside the maze, and shows it.
void keyboard_set_cursor(App& app, int32_t x, int32_t y);

// The field in words: "field 3, 2: walls left and top; 4 corn", "field 0,
// 0: home; no walls; no corn".
std::string field_words(const Maze& maze, int32_t x, int32_t y);

// The maze in words for a screen reader: its size, its home and its corn.
// With the scuttel's place of a run (which changes the corn as it goes) the
// place is told instead of the corn.
std::string maze_words(const Maze& maze, const std::string& scuttel_place = "");

// Shows the cursor where it is, on the home field at first: the maze was
// reached with the keyboard (Tab).
void keyboard_show_cursor(App& app);

// No cursor shown: it starts on the home field again (a new start).
void keyboard_reset(App& app);

// Tells the window the maze's and the cursor's field's words again (after
// the maze changed or was replaced).
void keyboard_announce(App& app);

// After the maze changed or was replaced: the cursor kept inside it, shown
// again, and the words told again.
void keyboard_refresh(App& app);
