#include "app/mouse.h"

#include <cstdint>
#include <cstdio>

#include "app/app.h"
#include "app/changes.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "maze/maze.h"

namespace {

// The wall of a field nearest to the offset (ox, oy) within it, both 0..15:
// ox 0 is the column right of the west wall line, 15 the east wall line; oy
// 0 the south wall line, 15 the row below the north wall line.
//
//      oy 15 +---------------+
//            | 0x6000 0x3000 |   corner masks of the quadrants; the
//            |               |   horizontal side wins a tie (dh <= dv)
//      oy  0 | 0xC000 0x9000 |
//            +---------------+
//          ox 0             15
Cell nearest_wall(int32_t ox, int32_t oy) {
    int32_t dh = ox < 8 ? ox : 15 - ox;
    int32_t dv = oy < 8 ? oy : 15 - oy;
    Cell corner = oy < 8 ? (ox < 8 ? 0xC000 : 0x9000) : (ox < 8 ? 0x6000 : 0x3000);
    return static_cast<Cell>(corner & (dh <= dv ? 0x5000 : 0xA000));
}

void redraw(App& app, Maze& maze, int32_t x, int32_t y) {
    Window& window = *app.window;
    draw_cell(*window.surface, app.geometry, maze, x, y);
    window_present_rect(window, draw_cell_bounds(app.geometry, x, y));
}

}  // namespace

void on_mouse_press(App& app, MouseButton button, uint32_t modifiers, int32_t x, int32_t y) {
    if (run_session_active(app.session.run) || !app.window || !app.session.document.maze) {
        return;
    }
    Maze& maze = *app.session.document.maze;
    FieldHit hit = field_at(app.geometry, maze, x, y);
    if (!hit.inside) {
        return;
    }
    int32_t fx = hit.x;
    int32_t fy = hit.y;
    int32_t ox = hit.ox;
    int32_t oy = hit.oy;
    bool control = (modifiers & MODIFIER_CONTROL) != 0;
    bool shift = !control && (modifiers & MODIFIER_SHIFT) != 0;

    if (button == MouseButton::Left) {
        if (control) {
            maze_set_cell(maze, fx, fy, CELL_WALLS, 0);
        } else if (shift) {
            int32_t old_x = maze.home_x;
            int32_t old_y = maze.home_y;
            maze_set_home(maze, fx, fy);
            if (old_x >= 0 && old_x < maze.xext && old_y >= 0 && old_y < maze.yext) {
                redraw(app, maze, old_x, old_y);
            }
        } else {
            Cell wall = nearest_wall(ox, oy);
            Cell cell = maze_cell(maze, fx, fy);
            maze_set_cell(maze, fx, fy, CELL_WALLS, static_cast<Cell>(cell ^ wall));
        }
        redraw(app, maze, fx, fy);
        app.session.document.changed = true;
        changes_show_title(app, WINDOW_TITLE);
        return;
    }

    if (fx == maze.home_x && fy == maze.home_y) {
        return;
    }
    int32_t count = maze_cell(maze, fx, fy) & CELL_CORN;
    int32_t step = shift ? 5 : 1;
    if (control) {
        count = 0;
    } else if (button == MouseButton::Right) {
        count = (count + step) & 0xFF;
    } else {
        count = (count - step) & 0xFF;
    }
    maze_set_cell(maze, fx, fy, CELL_CORN, static_cast<Cell>(count));
    redraw(app, maze, fx, fy);
    app.session.document.changed = true;
    char title[64];
    std::snprintf(title, sizeof title, "%s %10d", WINDOW_TITLE, count);
    changes_show_title(app, title);
}
