/*
 * Works out which fields of the maze a surface covers and paints them, and carries out the view's
 * zoom, overlay and fitting commands. Painting goes from the surface's offset and size to a range
 * of fields, then field by field through draw_cell. fit_window stores the drawing origin in
 * app.geometry, which view_show_home reads to find the home field's pixels, so the origin has to
 * be set before the scroll.
 */
#include "app/view.h"

#include <algorithm>
#include <cstdint>

#include "app/app.h"
#include "app/resources.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "ui/panels.h"
#include "ui/window.h"

FieldRange visible_fields(const Surface& surface, const Maze& maze) {
    // Field (x, y) paints the 17 x 17 pixels from (origin_x + 16 x - 1,
    // origin_y - 16 y - 16); every field that reaches a held pixel is
    // within one of the field the pixel lies in.
    const FieldGeometry g = field_geometry(maze);
    const int64_t origin_x = g.origin_x;
    const int64_t origin_y = g.origin_y;
    const int64_t left = surface.offset_x;
    const int64_t right = left + surface.width;  // exclusive
    const int64_t top = surface.offset_y;
    const int64_t bottom = top + surface.height;
    // Division truncates towards zero, so without the sign test a pixel 5 left of the origin would
    // give -5 / 16 = 0, the same as field 0; it gives -1 instead.
    auto field_x = [origin_x](int64_t px) { return (px - origin_x) >= 0 ? (px - origin_x) / 16 : -1; };
    auto field_y = [origin_y](int64_t py) { return (origin_y - py) >= 0 ? (origin_y - py) / 16 : -1; };
    FieldRange range;
    // With origin_x 0, offset 160 and width 100, the pixels 160 to 260 lie in fields 10 to 16, and
    // the spare field on each side makes the range 9 to 17, cut to the maze. A surface wholly past
    // the right edge ends with x_first above x_last, which is empty.
    range.x_first = static_cast<int32_t>(std::max<int64_t>(0, field_x(left) - 1));
    range.x_last = static_cast<int32_t>(std::min<int64_t>(maze.xext - 1, field_x(right) + 1));
    // Pixel rows grow downwards while y grows upwards, so the bottom row gives the first y and the
    // top row the last.
    range.y_first = static_cast<int32_t>(std::max<int64_t>(0, field_y(bottom) - 1));
    range.y_last = static_cast<int32_t>(std::min<int64_t>(maze.yext - 1, field_y(top) + 1));
    // A surface without pixels would still get the spare fields, so the range is made empty by
    // hand.
    if (surface.width <= 0 || surface.height <= 0) {
        range.x_first = 1;
        range.x_last = 0;
    }
    return range;
}

void paint_visible_fields(Surface& surface, const Maze& maze, const Marks* marks) {
    FieldRange range = visible_fields(surface, maze);
    const FieldGeometry geometry = field_geometry(maze);
    // Neighbouring fields are 17 pixels wide but 16 apart, so they share a line of pixels and the
    // one drawn later decides it; the order therefore shows in the picture.
    for (int32_t x = range.x_last; x >= range.x_first; --x) {
        for (int32_t y = range.y_last; y >= range.y_first; --y) {
            const FieldMarks field = marks ? marks_at(*marks, x, y) : FieldMarks{};
            draw_cell(surface, geometry, maze, x, y, marks && field_marked(field) ? &field : nullptr);
        }
    }
}

void zoom_command(Window& window, int32_t id) {
    int32_t zoom = window_zoom(window);
    switch (id) {
    case CMD_ZOOM_IN:
        zoom += 1;
        break;
    case CMD_ZOOM_OUT:
        zoom -= 1;
        break;
    case CMD_ACTUAL_SIZE:
        zoom = 1;
        break;
    case CMD_FIT_TO_WINDOW:
        zoom = window_fit_zoom(window);
        break;
    default:
        return;
    }
    // The limit of 1 to 8 holds for the fitted zoom too; zooming in at 8 sets 8 again.
    window_set_zoom(window, zoom < 1 ? 1 : zoom > 8 ? 8 : zoom);
}

void view_set_show_trail(App& app, bool on) {
    app.run_view.show_trail = on;
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_SHOW_TRAIL, on);
    }
    if (app.window) {
        window_invalidate(*app.window);
    }
}

void view_set_show_marks(App& app, bool on) {
    app.run_view.show_marks = on;
    // The animation draws a field again with them, or without.
    app.run_view.animation.marks = on ? &app.session.run.marks : nullptr;
    if (app.panels) {
        panels_set_checked(*app.panels, CMD_SHOW_MARKS, on);
    }
    if (app.window) {
        window_invalidate(*app.window);
    }
}

void fit_window(App& app, bool show_home) {
    const Maze* maze = session_shown_maze(app.session);
    if (!app.window || maze == nullptr) {
        return;
    }
    Window& window = *app.window;
    int64_t wide = 0;
    int64_t high = 0;
    field_picture_size(maze->xext, maze->yext, wide, high);
    auto width = static_cast<int32_t>(wide);
    auto height = static_cast<int32_t>(high);
    app.geometry = field_geometry(maze->yext);
    window_set_client_size(window, width, height);
    int32_t got_width = 0;
    int32_t got_height = 0;
    window_client_size(window, got_width, got_height);
    if (got_width != width || got_height != height) {
        // Once more, as a menu bar that wrapped may have taken some height.
        window_set_client_size(window, width, height);
    }
    // This comes after the resizing, since the middle of the view depends on the window's final
    // size.
    if (show_home) {
        view_show_home(app);
    }
    window_invalidate(window);
}

void view_show_home(App& app) {
    const Maze* maze = session_shown_maze(app.session);
    if (!app.window || maze == nullptr || maze->home_x < 0 || maze->home_x >= maze->xext || maze->home_y < 0 ||
        maze->home_y >= maze->yext) {
        return;
    }
    window_scroll_to(*app.window, draw_cell_bounds(app.geometry, maze->home_x, maze->home_y));
}
