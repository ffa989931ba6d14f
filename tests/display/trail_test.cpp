// The trail drawn on a surface that holds only a part of the maze's picture
// (a scrolled or zoomed view) is that part of the trail on the whole picture.

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "display/bitmap.h"
#include "display/draw.h"
#include "display/geometry.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "display/trail.h"
#include "maze/maze.h"

namespace {

TEST(Trail, ASliceOfThePictureGetsThatSliceOfTheTrail) {
    std::unique_ptr<Maze> maze = maze_create(6, 4);
    ASSERT_TRUE(maze);
    maze->home_x = 2;
    maze->home_y = 1;
    Trail trail;
    trail.path = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-2, 2}, {-2, 1}};
    trail.crashes = {{2, 2, 1}, {-2, 1, 2}};
    int64_t width = 0, height = 0;
    field_picture_size(6, 4, width, height);
    std::unique_ptr<Surface> whole = surface_create(static_cast<int32_t>(width), static_cast<int32_t>(height));
    trail_draw(*whole, *maze, trail);

    struct Case {
        int32_t x, y, w, h;
    };
    const Case cases[] = {{0, 0, 97, 65}, {20, 10, 30, 30}, {40, 0, 57, 20}, {0, 33, 50, 32}, {60, 40, 37, 25}};
    for (const Case& c : cases) {
        std::unique_ptr<Surface> part = surface_create(c.w, c.h);
        part->offset_x = c.x;
        part->offset_y = c.y;
        trail_draw(*part, *maze, trail);
        for (int32_t y = c.y; y < c.y + c.h; ++y)
            for (int32_t x = c.x; x < c.x + c.w; ++x)
                ASSERT_EQ(part->pixels[(y - c.y) * c.w + (x - c.x)], surface_pixel(*whole, x, y))
                    << "part at " << c.x << "," << c.y << ", pixel " << x << "," << y;
        // What a step reports drawn is in the picture's coordinates, as the
        // window presents it.
        const SurfaceRect drawn = trail_draw_step(*part, *maze, 0, 0, 1, 0);
        const SurfaceRect want = surface_rect_clip(*part, trail_draw_step(*whole, *maze, 0, 0, 1, 0));
        EXPECT_EQ(drawn.x, want.x);
        EXPECT_EQ(drawn.y, want.y);
        EXPECT_EQ(drawn.width, want.width);
        EXPECT_EQ(drawn.height, want.height);
    }
}

// A crash mark stays in sight with the scuttel standing where it crashed,
// facing the wall, on every side of a field, at the border too.
TEST(Trail, TheCrashMarkIsNotHiddenByTheScuttel) {
    std::unique_ptr<Maze> maze = maze_create(3, 3);
    ASSERT_TRUE(maze);
    std::unique_ptr<Surface> frames = bitmap_load(3842), mask = bitmap_load(3843);
    ASSERT_TRUE(frames && mask);
    const FieldGeometry geometry = field_geometry(*maze);
    for (int32_t field = 0; field < 2; ++field) {  // the home field at the border, the middle one
        for (int32_t heading = 0; heading < 4; ++heading) {
            std::unique_ptr<Surface> picture = surface_create(49, 49);
            draw_maze(*picture, *maze);
            const TrailCrash crash{field, field, heading};
            const SurfaceRect mark = trail_draw_crash(*picture, *maze, crash);
            EXPECT_EQ(mark.width * mark.height, 9);
            std::unique_ptr<Sprite> sprite = sprite_create(picture.get(), 13, 13, frames.get(), mask.get());
            ASSERT_TRUE(sprite);
            sprite_set_frame(*sprite, heading, 0);
            sprite_show(*sprite, field_sprite_x(geometry, field), field_sprite_y(geometry, field));
            sprite_destroy(std::move(sprite), 0);
            EXPECT_EQ(std::count(picture->pixels.begin(), picture->pixels.end(), TRAIL_CRASH_COLOR), 9)
                << "field " << field << ", heading " << heading;
        }
    }
}

}  // namespace
