#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/surface.h"
#include "link/marks.h"
#include "maze/maze.h"

// Paints field (x, y) of maze onto surface at the place geometry gives it:
// interior, corner pixels, wall lines and corn disc (a yellow brush, an
// orange pen). With marks, the field's colour fills its interior under the
// corn, and its believed walls and its text are drawn over it (see
// draw_field_marks). The field must lie inside the grid.
void draw_cell(Surface& surface, const FieldGeometry& geometry, const Maze& maze, int32_t x, int32_t y,
               const FieldMarks* marks = nullptr);

// The pixels draw_cell paints for field (x, y) at the place geometry gives
// it: its interior, its four wall lines and their corners, 17 x 17 from
// (field_left(x) - 1, field_bottom(y) - 16). Neighbours share the lines
// between them.
SurfaceRect draw_cell_bounds(const FieldGeometry& geometry, int32_t x, int32_t y);

// Paints every field of maze, x from the right, y from the top, as the
// window's repaint does, with the maze's own geometry, and with marks (of
// that maze) when given. The caller has made
// the surface (16 xext + 1) by (16 yext + 1) pixels.
void draw_maze(Surface& surface, const Maze& maze, const Marks* marks = nullptr);
