#include "display/geometry.h"

#include <algorithm>

FieldGeometry field_geometry(int32_t yext) { return {1, 16 * yext}; }

FieldGeometry field_geometry(const Maze& maze) { return field_geometry(maze.yext); }

void field_picture_size(int32_t xext, int32_t yext, int64_t& width, int64_t& height) {
    width = 16 * int64_t{xext} + 1;
    height = 16 * int64_t{yext} + 1;
}

FieldHit field_at(const FieldGeometry& geometry, const Maze& maze, int32_t px, int32_t py) {
    int64_t x = int64_t{px} - geometry.origin_x;
    int64_t y = int64_t{geometry.origin_y} - py;
    // The outer west and north border lines belong to no field's hit block.
    if (x < 0 || y < 0 || x >= 16 * int64_t{maze.xext} || y >= 16 * int64_t{maze.yext})
        return {false, 0, 0, 0, 0};
    return {true, static_cast<int32_t>(x / 16), static_cast<int32_t>(y / 16), static_cast<int32_t>(x % 16),
            static_cast<int32_t>(y % 16)};
}

namespace {

// x and y are 32-bit and so are the origins: no sum of them overflows 64 bits.
int32_t kept_near(int64_t pixel) { return static_cast<int32_t>(std::clamp(pixel, -FIELD_FAR, FIELD_FAR)); }

}  // namespace

int32_t field_left(const FieldGeometry& geometry, int64_t x) { return kept_near(geometry.origin_x + 16 * x); }

int32_t field_bottom(const FieldGeometry& geometry, int64_t y) { return kept_near(geometry.origin_y - 16 * y); }

int32_t field_sprite_x(const FieldGeometry& geometry, int64_t x) { return kept_near(geometry.origin_x + 16 * x + 1); }

int32_t field_sprite_y(const FieldGeometry& geometry, int64_t y) { return kept_near(geometry.origin_y - 16 * y - 14); }
