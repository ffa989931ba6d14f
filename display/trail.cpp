#include "display/trail.h"

#include <algorithm>
#include <cstdlib>

#include "display/geometry.h"

namespace {

// The middle pixel of field offset (x, y): its interior is 15 pixels each way.
int64_t middle_x(const Maze& maze, int32_t x) {
    return int64_t{field_geometry(maze).origin_x} + 16 * (int64_t{maze.home_x} + x) + 7;
}
int64_t middle_y(const Maze& maze, int32_t y) {
    return int64_t{field_geometry(maze).origin_y} - 16 * (int64_t{maze.home_y} + y) - 8;
}

}  // namespace

SurfaceRect trail_draw_step(Surface& surface, const Maze& maze, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t ax = middle_x(maze, x0), ay = middle_y(maze, y0);
    const int64_t bx = middle_x(maze, x1), by = middle_y(maze, y1);
    // A step is one field along a row or a column; a wrap of the offsets
    // would be a line across the maze, which is no step.
    if (std::llabs(ax - bx) + std::llabs(ay - by) > 16)
        return {0, 0, 0, 0};
    return surface_fill(surface, std::min(ax, bx), std::min(ay, by), std::max(ax, bx) + 1, std::max(ay, by) + 1,
                        TRAIL_LINE_COLOR);
}

SurfaceRect trail_draw_crash(Surface& surface, const Maze& maze, const TrailCrash& crash) {
    static const int32_t DX[] = {1, 0, -1, 0};
    static const int32_t DY[] = {0, 1, 0, -1};
    const int32_t h = crash.heading & 3;
    // A line of 9 pixels along the middle of the wall that was hit, in the
    // free column or row just inside it: the scuttel's picture, one pixel
    // clear of its field's walls, never covers it, and the border never
    // cuts it.
    //
    //   |#  <- the mark, beside the wall line
    //   |#  ( sprite )
    //   |#
    const int64_t cx = middle_x(maze, crash.x) + 7 * DX[h];
    const int64_t cy = middle_y(maze, crash.y) - 7 * DY[h];  // pixels grow downward, y upward
    const int64_t along_x = DX[h] == 0 ? 4 : 0, along_y = DY[h] == 0 ? 4 : 0;
    return surface_fill(surface, cx - along_x, cy - along_y, cx + along_x + 1, cy + along_y + 1, TRAIL_CRASH_COLOR);
}

void trail_draw(Surface& surface, const Maze& maze, const Trail& trail) {
    for (size_t i = 1; i < trail.path.size(); ++i)
        trail_draw_step(surface, maze, trail.path[i - 1].first, trail.path[i - 1].second, trail.path[i].first,
                        trail.path[i].second);
    for (const TrailCrash& crash : trail.crashes)
        trail_draw_crash(surface, maze, crash);
}

TrailNote trail_note(Trail& trail, const Scuttel& scuttel, ScuttelEvent event) {
    int32_t x = 0, y = 0;
    scuttel_position(scuttel, x, y);
    switch (event) {
    case ScuttelEvent::Created:
        trail = Trail{};
        trail.path.push_back({x, y});
        return TrailNote::None;
    case ScuttelEvent::Moved:
        trail.path.push_back({x, y});
        return TrailNote::Step;
    case ScuttelEvent::ScoreChanged:
        if (scuttel.crashes == static_cast<int32_t>(trail.crashes.size()))
            return TrailNote::None;
        trail.crashes.push_back({x, y, scuttel_heading(scuttel)});
        return TrailNote::Crash;
    default:
        return TrailNote::None;
    }
}

SurfaceRect trail_draw_last_step(Surface& surface, const Maze& maze, const Trail& trail) {
    if (trail.path.empty())
        return SurfaceRect{0, 0, 0, 0};
    const auto to = trail.path.back();
    const auto from = trail.path.size() >= 2 ? trail.path[trail.path.size() - 2] : to;
    return trail_draw_step(surface, maze, from.first, from.second, to.first, to.second);
}
