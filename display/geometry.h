#pragma once

#include <cstdint>

#include "maze/maze.h"

// Where the fields of a maze lie in its picture (the window's client area,
// a rendered PNG). A field is 16 pixels square; the picture has one pixel
// more each way for the east and north border lines. Maze y grows upward,
// picture y downward.
//
// The drawing origin: field (X, Y) has its interior's left column at
// origin_x + 16 X and its south wall line at origin_y - 16 Y.
struct FieldGeometry {
    int32_t origin_x;  // always 1
    int32_t origin_y;  // 16 times the y extent
};

// The geometry of a maze of yext rows, or of maze.
FieldGeometry field_geometry(int32_t yext);
FieldGeometry field_geometry(const Maze& maze);

// The size in pixels of the picture of an xext by yext maze: 16 xext + 1 by
// 16 yext + 1; 64-bit, so no extent can overflow it.
void field_picture_size(int32_t xext, int32_t yext, int64_t& width, int64_t& height);

// The field under a picture pixel, and the offset of the pixel inside it:
// ox 0 is the column right of the west wall line, 15 the east wall line;
// oy 0 the south wall line, 15 the row below the north wall line.
struct FieldHit {
    bool inside;  // false on the outer west column and north row, and off the maze
    int32_t x;
    int32_t y;
    int32_t ox;
    int32_t oy;
};
FieldHit field_at(const FieldGeometry& geometry, const Maze& maze, int32_t px, int32_t py);

// Where a field far outside the grid lies: every place is computed in 64
// bits (a home at (-7, 2147483647) and a step from it) and then kept within
// plus or minus FIELD_FAR, far off any picture (the largest maze's picture
// is 2^28 pixels wide) and still a 32-bit pixel to which a sprite's size can
// be added, never SPRITE_KEEP.
constexpr int64_t FIELD_FAR = int64_t{1} << 30;

// The left interior column and the south wall line of field (x, y).
int32_t field_left(const FieldGeometry& geometry, int64_t x);
int32_t field_bottom(const FieldGeometry& geometry, int64_t y);

// The top-left pixel of the scuttel's 13 x 13 sprite on field (x, y):
// centred in the interior with one pixel free on each side.
int32_t field_sprite_x(const FieldGeometry& geometry, int64_t x);
int32_t field_sprite_y(const FieldGeometry& geometry, int64_t y);
