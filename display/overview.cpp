#include "display/overview.h"

#include <algorithm>

#include "display/marks_draw.h"

namespace {

// A wall on the south side of field (x, y), or on the west side, as either
// field beside it tells (outside the grid a field reads as 0).
bool wall_south(const Maze& maze, int32_t x, int32_t y) {
    return cell_has(maze_cell(maze, x, y), WALL_SOUTH) || cell_has(maze_cell(maze, x, y - 1), WALL_NORTH);
}
bool wall_west(const Maze& maze, int32_t x, int32_t y) {
    return cell_has(maze_cell(maze, x, y), WALL_WEST) || cell_has(maze_cell(maze, x - 1, y), WALL_EAST);
}

// The corner below and left of field (x, y) is black when a wall meets it.
bool corner(const Maze& maze, int32_t x, int32_t y) {
    return wall_south(maze, x, y) || wall_south(maze, x - 1, y) || wall_west(maze, x, y) || wall_west(maze, x, y - 1);
}

void dot(Surface& surface, int64_t x, int64_t y, Pixel color) { surface_fill(surface, x, y, x + 1, y + 1, color); }

Pixel field_colour(const Maze& maze, const Marks* marks, int32_t x, int32_t y) {
    if (marks) {
        const FieldMarks field = marks_at(*marks, x, y);
        if (field.colour > 0 && field.colour <= MARK_COLOURS)
            return mark_colour_pixel(field.colour);
    }
    return cell_has(maze_cell(maze, x, y), CELL_HOME) ? OVERVIEW_HOME : PIXEL_WHITE;
}

// A field of p pixels (8, 4 or 2) whose north-west corner is (l, t).
//
//   p = 4:   c - - - c     c corner, - | walls' lines (black or white),
//            | . o . |     . the interior; corn a dot in the middle (a
//            | o o o |       cross at 4 pixels a field), a big heap (5
//            | . o . |       grains or more) a ring of outline around a
//            c - - - c       yellow middle
void draw_field(Surface& surface, const Maze& maze, const Marks* marks, int32_t p, int32_t x, int32_t y, int64_t l,
                int64_t t) {
    surface_fill(surface, l + 1, t + 1, l + p, t + p, field_colour(maze, marks, x, y));
    auto line = [&](bool wall, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        surface_fill(surface, x0, y0, x1, y1, wall ? PIXEL_BLACK : PIXEL_WHITE);
    };
    line(wall_west(maze, x, y), l, t + 1, l + 1, t + p);
    line(wall_west(maze, x + 1, y), l + p, t + 1, l + p + 1, t + p);
    line(wall_south(maze, x, y + 1), l + 1, t, l + p, t + 1);
    line(wall_south(maze, x, y), l + 1, t + p, l + p, t + p + 1);
    line(corner(maze, x, y + 1), l, t, l + 1, t + 1);
    line(corner(maze, x + 1, y + 1), l + p, t, l + p + 1, t + 1);
    line(corner(maze, x, y), l, t + p, l + 1, t + p + 1);
    line(corner(maze, x + 1, y), l + p, t + p, l + p + 1, t + p + 1);

    const int32_t corn = maze_cell(maze, x, y) & CELL_CORN;
    if (corn == 0)
        return;
    const int64_t mx = l + p / 2, my = t + p / 2;
    const bool big = corn >= 5;
    if (p == 4 && !big) {
        // A cross: a single pixel among the walls' lines is hard to see.
        surface_fill(surface, mx - 1, my, mx + 2, my + 1, OVERVIEW_CORN);
        surface_fill(surface, mx, my - 1, mx + 1, my + 2, OVERVIEW_CORN);
        return;
    }
    const int64_t r = p == 8 ? (big ? 2 : 1) : (p == 4 ? 1 : 0);
    surface_fill(surface, mx - r, my - r, mx + r + 1, my + r + 1, OVERVIEW_CORN);
    if (big && r > 0)
        surface_fill(surface, mx - r + 1, my - r + 1, mx + r, my + r, OVERVIEW_HEAP);
}

Pixel blend(Pixel a, Pixel b, double share) {
    auto part = [&](int shift) {
        const double va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
        return static_cast<Pixel>(va + (vb - va) * share + 0.5) << shift;
    };
    return part(16) | part(8) | part(0);
}

// One pixel for the f x f fields from (x0, top row t0 counted from the
// top): lighter the fewer walls they have, orange by their share of corn,
// the home's grey where it lies.
Pixel block_colour(const Maze& maze, const Marks* marks, int32_t f, int64_t x0, int64_t t0) {
    int64_t fields = 0, walls = 0, corn = 0;
    bool home = false;
    const int64_t x1 = std::min<int64_t>(x0 + f, maze.xext), t1 = std::min<int64_t>(t0 + f, maze.yext);
    for (int64_t t = t0; t < t1; ++t) {
        const int32_t y = static_cast<int32_t>(maze.yext - 1 - t);
        for (int64_t x = x0; x < x1; ++x) {
            const Cell c = maze_cell(maze, static_cast<int32_t>(x), y);
            fields++;
            walls +=
                cell_has(c, WALL_EAST) + cell_has(c, WALL_NORTH) + cell_has(c, WALL_WEST) + cell_has(c, WALL_SOUTH);
            corn += (c & CELL_CORN) != 0;
            home = home || cell_has(c, CELL_HOME);
        }
    }
    if (fields == 0)
        return PIXEL_WHITE;
    if (home)
        return OVERVIEW_HOME;
    Pixel base = f == 1 ? field_colour(maze, marks, static_cast<int32_t>(x0), static_cast<int32_t>(maze.yext - 1 - t0))
                        : PIXEL_WHITE;
    base = blend(base, PIXEL_BLACK, 0.45 * static_cast<double>(walls) / static_cast<double>(4 * fields));
    if (corn == 0)
        return base;
    return blend(base, OVERVIEW_CORN, 0.5 + 0.5 * static_cast<double>(corn) / static_cast<double>(fields));
}

// The home's mark where its field is too small to be seen: 5 x 5, grey in
// a dark rim.
void draw_home(Surface& surface, const Maze& maze, int32_t level) {
    int64_t mx = 0, my = 0;
    overview_field_middle(maze, level, maze.home_x, maze.home_y, mx, my);
    surface_fill(surface, mx - 2, my - 2, mx + 3, my + 3, OVERVIEW_HOME_RIM);
    surface_fill(surface, mx - 1, my - 1, mx + 2, my + 2, OVERVIEW_HOME);
}

int32_t clamp_level(int32_t level) { return std::clamp(level, 1, OVERVIEW_LEVEL_MOST); }

}  // namespace

int32_t overview_field_pixels(int32_t level) {
    level = clamp_level(level);
    return level <= 4 ? 16 >> level : 0;
}

int32_t overview_fields_per_pixel(int32_t level) {
    level = clamp_level(level);
    return level <= 4 ? 1 : 1 << (level - 4);
}

void overview_picture_size(int32_t xext, int32_t yext, int32_t level, int64_t& width, int64_t& height) {
    const int32_t p = overview_field_pixels(level);
    if (p >= 2) {
        width = int64_t{p} * xext + 1;
        height = int64_t{p} * yext + 1;
        return;
    }
    const int64_t f = overview_fields_per_pixel(level);
    width = (int64_t{xext} + f - 1) / f;
    height = (int64_t{yext} + f - 1) / f;
}

int32_t overview_fit_level(int32_t xext, int32_t yext, int64_t width, int64_t height) {
    if (16 * int64_t{xext} + 1 <= width && 16 * int64_t{yext} + 1 <= height)
        return 0;
    for (int32_t level = 1; level < OVERVIEW_LEVEL_MOST; ++level) {
        int64_t w = 0, h = 0;
        overview_picture_size(xext, yext, level, w, h);
        if (w <= width && h <= height)
            return level;
    }
    return OVERVIEW_LEVEL_MOST;
}

void overview_field_middle(const Maze& maze, int32_t level, int32_t x, int32_t y, int64_t& px, int64_t& py) {
    const int64_t row = int64_t{maze.yext} - 1 - y;  // from the top
    const int32_t p = overview_field_pixels(level);
    if (p >= 2) {
        px = int64_t{p} * x + p / 2;
        py = p * row + p / 2;
        return;
    }
    const int64_t f = overview_fields_per_pixel(level);
    px = x / f;
    py = row / f;
}

bool overview_field_at(const Maze& maze, int32_t level, int64_t px, int64_t py, int32_t& x, int32_t& y) {
    int64_t w = 0, h = 0;
    overview_picture_size(maze.xext, maze.yext, level, w, h);
    if (px < 0 || py < 0 || px >= w || py >= h)
        return false;
    const int32_t p = overview_field_pixels(level);
    const int64_t f = overview_fields_per_pixel(level);
    // The last line of the picture belongs to the fields before it.
    const int64_t fx = p >= 2 ? std::min<int64_t>(px / p, maze.xext - 1) : px * f;
    const int64_t row = p >= 2 ? std::min<int64_t>(py / p, maze.yext - 1) : py * f;
    x = static_cast<int32_t>(fx);
    y = static_cast<int32_t>(maze.yext - 1 - row);
    return true;
}

void overview_draw(Surface& surface, const Maze& maze, int32_t level, const Marks* marks) {
    const int64_t left = surface.offset_x, top = surface.offset_y;
    const int64_t right = left + surface.width, bottom = top + surface.height;
    // What the part held has beyond the picture is blank.
    int64_t width = 0, height = 0;
    overview_picture_size(maze.xext, maze.yext, level, width, height);
    surface_fill(surface, std::max(left, width), top, right, bottom, PIXEL_WHITE);
    surface_fill(surface, left, std::max(top, height), right, bottom, PIXEL_WHITE);
    const int32_t p = overview_field_pixels(level);
    if (p >= 2) {
        // Every field with a pixel in the part held, its lines included.
        const int64_t x0 = std::max<int64_t>(0, left / p - 1), x1 = std::min<int64_t>(maze.xext, right / p + 1);
        const int64_t t0 = std::max<int64_t>(0, top / p - 1), t1 = std::min<int64_t>(maze.yext, bottom / p + 1);
        for (int64_t t = t0; t < t1; ++t)
            for (int64_t x = x0; x < x1; ++x)
                draw_field(surface, maze, marks, p, static_cast<int32_t>(x), static_cast<int32_t>(maze.yext - 1 - t),
                           p * x, p * t);
    } else {
        const int32_t f = overview_fields_per_pixel(level);
        for (int64_t py = top; py < bottom; ++py) {
            Pixel* row = surface.pixels.data() + (py - top) * surface.width;
            for (int64_t px = left; px < right; ++px) {
                const bool on_maze = px >= 0 && py >= 0 && px * f < maze.xext && py * f < maze.yext;
                row[px - left] = on_maze ? block_colour(maze, marks, f, px * f, py * f) : PIXEL_WHITE;
            }
        }
    }
    if (p <= 2)
        draw_home(surface, maze, level);
}

void overview_draw_trail(Surface& surface, const Maze& maze, int32_t level, const Trail& trail) {
    const bool lines = overview_field_pixels(level) >= 2;
    int64_t ax = 0, ay = 0;
    for (size_t i = 0; i < trail.path.size(); ++i) {
        const int64_t x = int64_t{maze.home_x} + trail.path[i].first;
        const int64_t y = int64_t{maze.home_y} + trail.path[i].second;
        if (x < 0 || y < 0 || x >= maze.xext || y >= maze.yext)
            continue;
        int64_t bx = 0, by = 0;
        overview_field_middle(maze, level, static_cast<int32_t>(x), static_cast<int32_t>(y), bx, by);
        if (!lines)
            dot(surface, bx, by, TRAIL_LINE_COLOR);
        else if (i > 0)
            surface_fill(surface, std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1,
                         TRAIL_LINE_COLOR);
        ax = bx;
        ay = by;
    }
}

SurfaceRect overview_scuttel_rect(const Maze& maze, int32_t level, int32_t x, int32_t y) {
    int64_t mx = 0, my = 0;
    overview_field_middle(maze, level, x, y, mx, my);
    const int32_t half = std::max(2, (overview_field_pixels(level) - 1) / 2);
    return {static_cast<int32_t>(mx - half), static_cast<int32_t>(my - half), 2 * half + 1, 2 * half + 1};
}

SurfaceRect overview_draw_scuttel(Surface& surface, const Maze& maze, int32_t level, int32_t x, int32_t y,
                                  int32_t heading) {
    const SurfaceRect r = overview_scuttel_rect(maze, level, x, y);
    surface_fill(surface, r.x, r.y, int64_t{r.x} + r.width, int64_t{r.y} + r.height, OVERVIEW_SCUTTEL);
    const int64_t mx = r.x + r.width / 2, my = r.y + r.height / 2, half = r.width / 2;
    static const int32_t DX[] = {1, 0, -1, 0};
    static const int32_t DY[] = {0, -1, 0, 1};  // pixels grow downward
    dot(surface, mx + half * DX[heading & 3], my + half * DY[heading & 3], PIXEL_WHITE);
    return r;
}
