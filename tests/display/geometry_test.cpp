// The pixel geometry of fields that the window, the mouse, the animation and
// the PNG renderer share.

#include "display/geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FieldGeometry, PictureSizeAndPlaces) {
    int64_t width = 0, height = 0;
    field_picture_size(20, 15, width, height);
    EXPECT_EQ(width, 321);
    EXPECT_EQ(height, 241);
    field_picture_size(16777216, 1, width, height);  // beyond 32 bits of pixels
    EXPECT_EQ(width, 268435457);

    const FieldGeometry g = field_geometry(15);
    EXPECT_EQ(field_left(g, 0), 1);
    EXPECT_EQ(field_bottom(g, 0), 240);
    EXPECT_EQ(field_left(g, 19), 1 + 16 * 19);
    EXPECT_EQ(field_bottom(g, 14), 16);
    // The sprite stands one pixel inside the interior of its field.
    EXPECT_EQ(field_sprite_x(g, 0), 2);
    EXPECT_EQ(field_sprite_y(g, 0), 240 - 14);
    EXPECT_EQ(field_sprite_x(g, 3), 2 + 48);
    EXPECT_EQ(field_sprite_y(g, 2), 240 - 32 - 14);
    // A field at the end of 32 bits and beyond, as a home outside the grid
    // and a step from it give: far off the picture, and still 32-bit.
    EXPECT_EQ(field_left(g, int64_t{2147483647} + 1), FIELD_FAR);
    EXPECT_EQ(field_bottom(g, int64_t{2147483647} + 1), -FIELD_FAR);
    EXPECT_EQ(field_sprite_x(g, int64_t{-2147483647} - 9), -FIELD_FAR);
    EXPECT_EQ(field_sprite_y(g, -7), 240 + 112 - 14);
    EXPECT_EQ(field_left(g, 16777215), 1 + 16 * 16777215);  // the widest maze's last field, as it is
}

TEST(FieldGeometry, TheFieldUnderAPixel) {
    auto maze = maze_create(20, 15);
    const FieldGeometry g = field_geometry(*maze);
    struct Case {
        int32_t px, py;
        FieldHit hit;
    };
    const Case cases[] = {
        {1, 240, {true, 0, 0, 0, 0}},     // the home field's south-west pixel
        {16, 225, {true, 0, 0, 15, 15}},  // its east line, the row below its north line
        {17, 240, {true, 1, 0, 0, 0}},
        {320, 1, {true, 19, 14, 15, 15}},  // the last pixel that belongs to a field
        {0, 100, {false, 0, 0, 0, 0}},     // the outer west column
        {100, 0, {false, 0, 0, 0, 0}},     // the outer north row
        {321, 100, {false, 0, 0, 0, 0}},   // beyond the east line
        {100, 241, {false, 0, 0, 0, 0}},   // below the south line
        {INT32_MIN, INT32_MAX, {false, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.px) + "," + std::to_string(c.py));
        const FieldHit hit = field_at(g, *maze, c.px, c.py);
        EXPECT_EQ(hit.inside, c.hit.inside);
        EXPECT_EQ(hit.x, c.hit.x);
        EXPECT_EQ(hit.y, c.hit.y);
        EXPECT_EQ(hit.ox, c.hit.ox);
        EXPECT_EQ(hit.oy, c.hit.oy);
    }
}

}  // namespace
