#pragma once

#include <cstdint>

#include "display/surface.h"
#include "display/trail.h"
#include "link/marks.h"
#include "maze/maze.h"

// The maze zoomed out: its picture at 1/2, 1/4, 1/8 ... of the window's
// 16 pixels a field, drawn from the maze itself and not shrunk from the
// full picture, so that it stays readable however far out it goes. Walls
// stay lines of one pixel as long as a field has pixels of its own (8, 4
// and 2 pixels a field); at one pixel a field, or one pixel for a block of
// fields, a pixel is grey by the walls of its fields. Corn is a coloured
// dot, the home stands out, and the scuttel is a red mark that can be
// found on the largest maze.
//
// A level is the number of halvings: 1 is 1/2 (8 pixels a field), 4 is
// 1/16 (one pixel a field), 5 is 1/32 (one pixel for 2 x 2 fields), and so
// on. Pictures are in picture pixels, y downward, as the full picture is:
// the surface may hold a part of it (offset_x, offset_y).

constexpr int32_t OVERVIEW_LEVEL_MOST = 24;

constexpr Pixel OVERVIEW_CORN = pixel_rgb(255, 165, 0);     // the corn's outline at full size
constexpr Pixel OVERVIEW_HEAP = pixel_rgb(255, 255, 0);     // a big heap's middle
constexpr Pixel OVERVIEW_SCUTTEL = pixel_rgb(230, 0, 0);    // the scuttel's red
constexpr Pixel OVERVIEW_HOME = pixel_rgb(192, 192, 192);   // the home's grey
constexpr Pixel OVERVIEW_HOME_RIM = pixel_rgb(80, 80, 80);  // around it where fields are too small

// Pixels a field at level (8, 4, 2, 1), or 0 below one pixel.
int32_t overview_field_pixels(int32_t level);

// Fields a pixel is made of along each side at level: 1 down to level 4,
// then 2, 4, 8, ...
int32_t overview_fields_per_pixel(int32_t level);

// The size of the picture of an xext by yext maze at level (1 to
// OVERVIEW_LEVEL_MOST): 8 xext + 1 by 8 yext + 1 at level 1, the walls'
// lines shared as at full size; xext by yext at level 4; rounded up below.
void overview_picture_size(int32_t xext, int32_t yext, int32_t level, int64_t& width, int64_t& height);

// The least level (0 for full size) at which a picture of an xext by yext
// maze fits width by height pixels; OVERVIEW_LEVEL_MOST when none does.
int32_t overview_fit_level(int32_t xext, int32_t yext, int64_t width, int64_t height);

// The middle pixel of field (x, y) at level.
void overview_field_middle(const Maze& maze, int32_t level, int32_t x, int32_t y, int64_t& px, int64_t& py);

// The field under picture pixel (px, py) at level; false off the maze. At
// levels whose pixels hold several fields, the block's bottom-left field.
bool overview_field_at(const Maze& maze, int32_t level, int64_t px, int64_t py, int32_t& x, int32_t& y);

// Draws the part of the maze's picture at level that the surface holds:
// walls, corn, the home, and the marks' field colours when marks is given.
void overview_draw(Surface& surface, const Maze& maze, int32_t level, const Marks* marks = nullptr);

// Draws the trail over it: lines between the fields' middles while fields
// have pixels of their own, the fields walked in the trail's colour below.
void overview_draw_trail(Surface& surface, const Maze& maze, int32_t level, const Trail& trail);

// The pixels the scuttel's mark covers on field (x, y), facing heading (0
// right, 1 up, 2 left, 3 down): a red square of at least 5 pixels, with a
// white pixel on the side it faces.
SurfaceRect overview_scuttel_rect(const Maze& maze, int32_t level, int32_t x, int32_t y);

// Draws the scuttel's mark; returns the pixels drawn on (overview_scuttel_rect).
SurfaceRect overview_draw_scuttel(Surface& surface, const Maze& maze, int32_t level, int32_t x, int32_t y,
                                  int32_t heading);
