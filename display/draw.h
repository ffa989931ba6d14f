#pragma once

#include <cstdint>

#include "display/geometry.h"
#include "display/surface.h"
#include "maze/maze.h"

// Paints field (x, y) of maze onto surface at the place geometry gives it:
// interior, corner pixels, wall lines and corn disc (a yellow brush, an
// orange pen). The field must lie inside the grid.
void draw_cell(Surface& surface, const FieldGeometry& geometry, const Maze& maze, int32_t x, int32_t y);

// The pixels draw_cell paints for field (x, y) at the place geometry gives
// it: its interior, its four wall lines and their corners, 17 x 17 from
// (field_left(x) - 1, field_bottom(y) - 16). Neighbours share the lines
// between them.
SurfaceRect draw_cell_bounds(const FieldGeometry& geometry, int32_t x, int32_t y);

// Paints every field of maze, x from the right, y from the top, as the
// window's repaint does, with the maze's own geometry. The caller has made
// the surface (16 xext + 1) by (16 yext + 1) pixels.
void draw_maze(Surface& surface, const Maze& maze);
