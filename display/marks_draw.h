#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/surface.h"
#include "link/marks.h"
#include "maze/maze.h"

// The marks of a controller as the window draws them: above the fields and
// below the trail and the scuttel. A field's colour fills its interior
// under its corn (draw_cell); over it come the believed walls, a line one
// pixel inside the field's edge (solid for a wall, dotted for an open side:
// never where the real walls are drawn), and the text, in a font of 3 x 5
// pixels, black or white by what lies under each of its pixels.

constexpr Pixel BELIEF_WALL_COLOR = pixel_rgb(200, 0, 160);  // magenta
constexpr Pixel BELIEF_OPEN_COLOR = pixel_rgb(0, 150, 60);   // green, every other pixel

// A palette colour (1 to MARK_COLOURS) as a pixel; white for any other.
Pixel mark_colour_pixel(int32_t colour);

// The 3 x 5 pixels of a printable ASCII character c: bit 14 - (3 row +
// column) for row 0 (top) to 4 and column 0 (left) to 2; none for any other
// byte.
uint16_t mark_glyph(char c);

// Draws the believed walls and the text of field (x, y) over what the
// surface shows there. A text of up to 4 characters stands in one row in
// the upper half of the field, a longer one in two rows, above and below
// its middle (the first holds the larger half); each character is 3 pixels
// wide with 1 between them, a row as near the middle as keeps the middle
// column free: the trail's lines through the middle never cross a letter.
void draw_field_marks(Surface& surface, const FieldGeometry& geometry, const FieldMarks& marks, int32_t x, int32_t y);

// Paints field (x, y) of maze again, with its marks when marks is given,
// keeping the trail's pixels that lay on it (the trail's two colours belong
// to no field and no mark). The sprite must be hidden. Returns the pixels
// drawn on; empty outside the grid.
SurfaceRect draw_cell_again(Surface& surface, const Maze& maze, const Marks* marks, int32_t x, int32_t y);

// Applies mark to marks (the marks of maze) and, with a surface, paints
// every field whose marks it changed again (draw_cell_again; a clear paints
// every field that had a mark), the sprite hidden by the caller. Returns the
// pixels drawn on; empty when nothing changed or nothing was drawn.
SurfaceRect marks_draw_change(Surface* surface, const Maze& maze, Marks& marks, const Mark& mark);
