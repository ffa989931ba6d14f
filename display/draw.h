#pragma once

#include <cstdint>

#include "maze/maze.h"
#include "platform/surface.h"

// The drawing origin: field (X, Y) has its interior's left column at
// origin_x + 16 X and its south wall line at origin_y - 16 Y.
extern int32_t origin_x;  // always 1
extern int32_t origin_y;  // 16 times the y extent

// Sets the drawing origin for a maze of yext rows.
void draw_set_origin(int32_t yext);

// The two drawing objects that are made rather than stock: the yellow brush
// (255, 255, 0) that fills a corn disc and the orange pen (255, 165, 0) that
// outlines it. Made once at start-up, deleted at the end.
void draw_objects_create();
void draw_objects_destroy();

// Paints field (x, y) of maze onto surface: interior, corner pixels, wall
// lines and corn disc. The field must lie inside the grid.
void draw_cell(Surface& surface, const Maze& maze, int32_t x, int32_t y);

// The pixels draw_cell paints for field (x, y): its interior, its four wall
// lines and their corners, 17 x 17 from (origin_x + 16 x - 1,
// origin_y - 16 y - 16). Neighbours share the lines between them.
SurfaceRect draw_cell_bounds(int32_t x, int32_t y);

// Paints every field of maze, x from the right, y from the top, as the
// window's repaint does. The caller has made the surface (16 xext + 1) by
// (16 yext + 1) pixels and set the origin for the maze (draw_set_origin);
// draw_objects_create must have been called.
void draw_maze(Surface& surface, const Maze& maze);
