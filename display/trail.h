#pragma once

#include <cstdint>
#include <vector>

#include "display/surface.h"
#include "maze/maze.h"
#include "sim/scuttel.h"

// The path of a run over the maze: a thin line through the middles of the
// fields the scuttel walked, and a red mark on the wall of each crash,
// where the scuttel's picture leaves it in sight.
// Positions are offsets from the home field, as the protocol gives them.

struct TrailCrash {
    int32_t x, y;     // where the scuttel stood
    int32_t heading;  // the wall it ran into: 0 right, 1 up, 2 left, 3 down
};

struct Trail {
    std::vector<std::pair<int32_t, int32_t>> path;  // from home, one field per step
    std::vector<TrailCrash> crashes;
};

// What a scuttel event added to a trail.
enum class TrailNote { None, Step, Crash };

// Keeps trail with the scuttel's events: its creation starts the trail where
// it stands, a move adds the field it walked to (the step from the path's
// last but one field, trail_draw_last_step), a score change that came with a crash marks the
// crash (the last of crashes).
TrailNote trail_note(Trail& trail, const Scuttel& scuttel, ScuttelEvent event);

constexpr Pixel TRAIL_LINE_COLOR = pixel_rgb(30, 90, 230);
constexpr Pixel TRAIL_CRASH_COLOR = pixel_rgb(228, 26, 28);  // a red the scuttel's picture has not

// Draws the step from field offset (x0, y0) to its neighbour (x1, y1) of
// maze, in the maze's picture; returns the pixels drawn on (empty off the
// surface).
SurfaceRect trail_draw_step(Surface& surface, const Maze& maze, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Draws the trail's last step (the one trail_note added); returns the pixels
// drawn on.
SurfaceRect trail_draw_last_step(Surface& surface, const Maze& maze, const Trail& trail);

// Draws the mark of a crash; returns the pixels drawn on.
SurfaceRect trail_draw_crash(Surface& surface, const Maze& maze, const TrailCrash& crash);

// Draws the whole trail.
void trail_draw(Surface& surface, const Maze& maze, const Trail& trail);
