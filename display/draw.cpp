#include "display/draw.h"

#include <cassert>

#include "display/marks_draw.h"

namespace {

// The corn disc's fill and outline.
const Brush YELLOW_BRUSH{pixel_rgb(255, 255, 0)};
const Pen ORANGE_PEN{pixel_rgb(255, 165, 0)};

}  // namespace

//   field (X, Y), L = field_left(X), B = field_bottom(Y):
//
//   (L-1,B-16) +---- north L..L+14 ----+ (L+15,B-16)
//              |                       |
//        west  |  interior 15 x 15     |  east
//   x = L-1    |  L..L+14, B-15..B-1   |  x = L+15
//              |                       |
//     (L-1,B)  +---- south L..L+14 ----+ (L+15,B)
void draw_cell(Surface& surface, const FieldGeometry& geometry, const Maze& maze, int32_t x, int32_t y,
               const FieldMarks* marks) {
    assert(x >= 0 && y >= 0 && x < maze.xext && y < maze.yext);
    const Cell c = maze_cell(maze, x, y);
    const Cell w = maze_cell(maze, x - 1, y);
    const Cell e = maze_cell(maze, x + 1, y);
    const Cell s = maze_cell(maze, x, y - 1);
    const Cell n = maze_cell(maze, x, y + 1);

    const int32_t l = field_left(geometry, x);
    const int32_t b = field_bottom(geometry, y);

    const bool coloured = marks && marks->colour > 0 && marks->colour <= MARK_COLOURS;
    const Brush colour{coloured ? mark_colour_pixel(marks->colour) : PIXEL_WHITE};
    surface_fill_rect(surface, l, b - 15, l + 15, b,
                      coloured                 ? colour
                      : cell_has(c, CELL_HOME) ? LTGRAY_BRUSH
                                               : WHITE_BRUSH);

    // A corner is black when any of the four wall segments meeting there is
    // set: two of the field's own, and the continuations of its lines, which
    // belong to the neighbours that share the corner.
    auto corner = [&](int32_t px, int32_t py, bool wall) {
        surface_set_pixel(surface, px, py, wall ? PIXEL_BLACK : PIXEL_WHITE);
    };
    corner(l - 1, b, cell_has(c, WALL_WEST | WALL_SOUTH) || cell_has(s, WALL_WEST) || cell_has(w, WALL_SOUTH));
    corner(l + 15, b, cell_has(c, WALL_EAST | WALL_SOUTH) || cell_has(s, WALL_EAST) || cell_has(e, WALL_SOUTH));
    corner(l + 15, b - 16, cell_has(c, WALL_EAST | WALL_NORTH) || cell_has(n, WALL_EAST) || cell_has(e, WALL_NORTH));
    corner(l - 1, b - 16, cell_has(c, WALL_NORTH | WALL_WEST) || cell_has(w, WALL_NORTH) || cell_has(n, WALL_WEST));

    // Lines leave out their end points, so each covers its 15 pixels and
    // keeps the corners as set above. Only the field's own bits count.
    auto line = [&](Cell wall, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        surface_select_pen(surface, cell_has(c, wall) ? BLACK_PEN : WHITE_PEN);
        surface_move_to(surface, x0, y0);
        surface_line_to(surface, x1, y1);
    };
    line(WALL_SOUTH, l, b, l + 15, b);
    line(WALL_EAST, l + 15, b - 1, l + 15, b - 16);
    line(WALL_NORTH, l, b - 16, l + 15, b - 16);
    line(WALL_WEST, l - 1, b - 1, l - 1, b - 16);

    int32_t k = c & CELL_CORN;
    if (k == 0) {
        if (marks)
            draw_field_marks(surface, geometry, *marks, x, y);
        return;
    }
    // A (k+1)-square box around the interior's centre pixel (L+7, B-8),
    // reaching o pixels left and up and h pixels right and down.
    k = k > 12 ? 12 : k;
    const int32_t h = k / 2;
    const int32_t o = k - h;
    surface_select_pen(surface, ORANGE_PEN);
    surface_select_brush(surface, YELLOW_BRUSH);
    surface_ellipse(surface, l + 7 - o, b - 8 - o, l + 8 + h, b - 7 + h);
    if (marks)
        draw_field_marks(surface, geometry, *marks, x, y);
}

SurfaceRect draw_cell_bounds(const FieldGeometry& geometry, int32_t x, int32_t y) {
    return {field_left(geometry, x) - 1, field_bottom(geometry, y) - 16, 17, 17};
}

void draw_maze(Surface& surface, const Maze& maze, const Marks* marks) {
    const FieldGeometry geometry = field_geometry(maze);
    for (int32_t x = maze.xext - 1; x >= 0; --x)
        for (int32_t y = maze.yext - 1; y >= 0; --y) {
            const FieldMarks field = marks ? marks_at(*marks, x, y) : FieldMarks{};
            draw_cell(surface, geometry, maze, x, y, marks && field_marked(field) ? &field : nullptr);
        }
}
