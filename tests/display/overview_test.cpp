// The maze zoomed out below full size: sizes and levels, walls that stay
// lines, corn as dots, the home and the scuttel in sight, and a part of the
// picture that is that part of the whole.

#include "display/overview.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "display/surface.h"
#include "maze/maze.h"

namespace {

// Each level halves the scale: a field is 16 pixels at level 0, then 8, 4, 2 and 1, and from level
// 5 on a pixel holds 2, 4, 8 fields and so on. Down to level 3 one more pixel closes the far
// border, so 20 fields at level 1 take 20 * 8 + 1 = 161.
TEST(Overview, SizesAndTheLevelThatFits) {
    struct Size {
        int32_t level, xext, yext;
        int64_t width, height;
    };
    // Part blocks round up: 15 rows make 8 pixels at level 5 and 4 at level 6. At level 14 a pixel
    // holds 1024 fields, yet a single row still gets one pixel.
    const Size sizes[] = {
        {1, 20, 15, 161, 121}, {2, 20, 15, 81, 61}, {3, 20, 15, 41, 31},         {4, 20, 15, 20, 15},
        {5, 20, 15, 10, 8},    {6, 20, 15, 5, 4},   {14, 16777216, 1, 16384, 1},
    };
    for (const Size& s : sizes) {
        int64_t w = 0, h = 0;
        overview_picture_size(s.xext, s.yext, s.level, w, h);
        EXPECT_EQ(w, s.width) << s.level;
        EXPECT_EQ(h, s.height) << s.level;
    }
    struct Fit {
        int32_t xext, yext;
        int64_t width, height;
        int32_t level;
    };
    // The answer is the lowest level whose picture fits both ways: 20 fields need 321 pixels at
    // full size, so a width of 320 already moves to level 1.
    const Fit fits[] = {
        {20, 15, 321, 241, 0},       {20, 15, 320, 241, 1},       {64, 64, 800, 600, 1}, {64, 64, 500, 600, 2},
        {1024, 1024, 1900, 1000, 5}, {4096, 4096, 1000, 1000, 7}, {1, 1, 17, 17, 0},     {16777216, 1, 1920, 1080, 18},
    };
    for (const Fit& f : fits)
        EXPECT_EQ(overview_fit_level(f.xext, f.yext, f.width, f.height), f.level)
            << f.xext << "x" << f.yext << " in " << f.width << "x" << f.height;
}

// The surface starts in a colour that the drawing does not use, so a pixel overview_draw leaves
// out can be counted afterwards.
std::unique_ptr<Surface> picture(const Maze& maze, int32_t level) {
    int64_t w = 0, h = 0;
    overview_picture_size(maze.xext, maze.yext, level, w, h);
    auto surface = surface_create(static_cast<int32_t>(w), static_cast<int32_t>(h), pixel_rgb(1, 2, 3));
    overview_draw(*surface, maze, level);
    return surface;
}

// An 8 x 4 maze: a wall between (0, 0) and (1, 0), none between (1, 0) and
// (2, 0); a heap of 3 on (1, 1), of 9 on (2, 1); the home on (2, 0) and
// nothing near (7, 3), where the home's mark of the smaller levels lies.
std::unique_ptr<Maze> small_maze() {
    std::unique_ptr<Maze> maze = maze_create(8, 4);
    maze_set_cell(*maze, 0, 0, WALL_EAST, WALL_EAST);
    maze_set_cell(*maze, 1, 1, CELL_CORN, 3);
    maze_set_cell(*maze, 2, 1, CELL_CORN, 9);
    maze_set_home(*maze, 7, 3);
    return maze;
}

TEST(Overview, WallsStayLinesAndCornIsADot) {
    std::unique_ptr<Maze> maze = small_maze();
    // At these levels p is 8, 4 and 2. Lines lie on multiples of p and field row 0 is at the
    // bottom, so with p = 8 its inside is pixel rows 25 to 31.
    for (int32_t level = 1; level <= 3; ++level) {
        const int32_t p = overview_field_pixels(level);
        std::unique_ptr<Surface> s = picture(*maze, level);
        // Every pixel is drawn.
        EXPECT_EQ(std::count(s->pixels.begin(), s->pixels.end(), pixel_rgb(1, 2, 3)), 0) << level;
        // The bottom row's fields are pixels 3p + 1 to 4p - 1 from the top.
        for (int32_t row = 3 * p + 1; row < 4 * p; ++row) {
            EXPECT_EQ(surface_pixel(*s, p, row), PIXEL_BLACK) << level;      // (0, 0) | (1, 0)
            EXPECT_EQ(surface_pixel(*s, 2 * p, row), PIXEL_WHITE) << level;  // (1, 0)   (2, 0)
            EXPECT_EQ(surface_pixel(*s, 0, row), PIXEL_BLACK) << level;      // the border
            EXPECT_EQ(surface_pixel(*s, 8 * p, row), PIXEL_BLACK) << level;
        }
        // The wall's upper end lies where the lines cross, one pixel above the rows just checked;
        // a crossing that no wall touches must stay white.
        EXPECT_EQ(surface_pixel(*s, p, 3 * p), PIXEL_BLACK) << level;      // the wall's corner
        EXPECT_EQ(surface_pixel(*s, 2 * p, 3 * p), PIXEL_WHITE) << level;  // no wall meets there
        // Corn: a dot in the middle of its field, a big heap yellow within.
        int64_t mx = 0, my = 0;
        overview_field_middle(*maze, level, 1, 1, mx, my);
        EXPECT_EQ(surface_pixel(*s, static_cast<int32_t>(mx), static_cast<int32_t>(my)), OVERVIEW_CORN) << level;
        overview_field_middle(*maze, level, 2, 1, mx, my);
        // At level 3 a single pixel is left between a field's lines, with no room for yellow
        // inside orange, so the big heap looks like a small one.
        EXPECT_EQ(surface_pixel(*s, static_cast<int32_t>(mx), static_cast<int32_t>(my)),
                  level < 3 ? OVERVIEW_HEAP : OVERVIEW_CORN)
            << level;
        overview_field_middle(*maze, level, 0, 1, mx, my);
        EXPECT_EQ(surface_pixel(*s, static_cast<int32_t>(mx), static_cast<int32_t>(my)), PIXEL_WHITE) << level;
        overview_field_middle(*maze, level, 7, 3, mx, my);
        EXPECT_EQ(surface_pixel(*s, static_cast<int32_t>(mx), static_cast<int32_t>(my)), OVERVIEW_HOME) << level;
    }
}

TEST(Overview, BelowAPixelAFieldCornAndTheHomeStillShow) {
    std::unique_ptr<Maze> maze = maze_create(256, 256);  // walls only at the border
    maze_set_cell(*maze, 200, 40, CELL_CORN, 1);
    maze_set_home(*maze, 30, 200);
    // A pixel now holds 1, 2, 4 and 8 fields each way, so at level 7 the one heap shares its pixel
    // with 63 other fields.
    for (int32_t level = 4; level <= 7; ++level) {
        std::unique_ptr<Surface> s = picture(*maze, level);
        int64_t x = 0, y = 0;
        overview_field_middle(*maze, level, 200, 40, x, y);
        const Pixel corn = surface_pixel(*s, static_cast<int32_t>(x), static_cast<int32_t>(y));
        EXPECT_GT((corn >> 16) & 0xFF, (corn & 0xFF) + 60) << level;  // orange: much more red than blue
        overview_field_middle(*maze, level, 30, 200, x, y);
        EXPECT_EQ(surface_pixel(*s, static_cast<int32_t>(x), static_cast<int32_t>(y)), OVERVIEW_HOME) << level;
        // The home's rim around it, the open middle lighter than the border.
        EXPECT_EQ(surface_pixel(*s, static_cast<int32_t>(x) - 2, static_cast<int32_t>(y)), OVERVIEW_HOME_RIM);
        // Both samples lie in one row, at level 7 (16, 17) and (0, 17), away from the corn and the
        // home, so the border wall alone makes the difference.
        const Pixel open = surface_pixel(*s, s->width / 2, s->height / 2 + 1);
        const Pixel border = surface_pixel(*s, 0, s->height / 2 + 1);
        EXPECT_GT(open & 0xFF, border & 0xFF) << level;
    }
}

TEST(Overview, ASliceOfThePictureIsThatSliceOfTheWhole) {
    // Neither 37 nor 23 divides by 2 or 4, so at levels 5 and 6 the last blocks of fields are cut
    // short by the maze's edge.
    std::unique_ptr<Maze> maze = maze_create(37, 23);
    uint32_t seed = 7;
    // A fixed seed gives the same maze on each run; the shift drops the low bits, which repeat
    // after few steps.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            maze_set_cell(*maze, x, y, WALL_EAST | WALL_NORTH, static_cast<Cell>(next() & (WALL_EAST | WALL_NORTH)));
            maze_set_cell(*maze, x, y, CELL_CORN, static_cast<Cell>(next() % 4 == 0 ? next() % 12 : 0));
        }
    Trail trail;
    trail.path = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}};
    for (int32_t level = 1; level <= 6; ++level) {
        std::unique_ptr<Surface> whole = picture(*maze, level);
        overview_draw_trail(*whole, *maze, level, trail);
        overview_draw_scuttel(*whole, *maze, level, 2, 2, 1);
        // The last part may reach past the right edge: at level 4 the width is 37 and w is 12, so
        // the part at 36 holds one picture column and 11 beyond it.
        const int32_t w = std::max(1, whole->width / 3), h = std::max(1, whole->height / 2);
        for (int32_t ox = 0; ox < whole->width; ox += w) {
            auto part = surface_create(w, h, pixel_rgb(1, 2, 3));
            // The offset must be set before drawing, since the drawing calls take picture
            // coordinates and find the part's own pixels through it.
            part->offset_x = ox;
            part->offset_y = whole->height - h;
            overview_draw(*part, *maze, level);
            overview_draw_trail(*part, *maze, level, trail);
            overview_draw_scuttel(*part, *maze, level, 2, 2, 1);
            // The part is read straight from its array, without the offset. Columns past the
            // picture must come out white, not keep the fill colour.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    ASSERT_EQ(part->pixels[static_cast<size_t>(y) * w + x],
                              ox + x < whole->width ? surface_pixel(*whole, ox + x, part->offset_y + y) : PIXEL_WHITE)
                        << "level " << level << ", pixel " << ox + x << "," << part->offset_y + y;
        }
    }
}

TEST(Overview, TheScuttelIsAMarkThatCanBeFoundAndFacesItsWay) {
    std::unique_ptr<Maze> maze = maze_create(100, 60);
    for (int32_t level = 1; level <= 6; ++level) {
        std::unique_ptr<Surface> s = picture(*maze, level);
        for (int32_t heading = 0; heading < 4; ++heading) {
            const SurfaceRect r = overview_draw_scuttel(*s, *maze, level, 50, 30, heading);
            EXPECT_GE(r.width, 5);
            EXPECT_EQ(r.width, r.height);
            // The mark is a solid square but for the one white pixel that shows the heading: a 5 x
            // 5 mark counts 24.
            EXPECT_EQ(std::count(s->pixels.begin(), s->pixels.end(), OVERVIEW_SCUTTEL), int64_t{r.width} * r.height - 1)
                << level;
            const int32_t mx = r.x + r.width / 2, my = r.y + r.height / 2, half = r.width / 2;
            // Indexed by heading: 0 is right, 1 up, 2 left and 3 down, as y grows downwards on the
            // surface.
            const int32_t fx[] = {mx + half, mx, mx - half, mx};
            const int32_t fy[] = {my, my - half, my, my + half};
            EXPECT_EQ(surface_pixel(*s, fx[heading], fy[heading]), PIXEL_WHITE) << level << " " << heading;
            overview_draw(*s, *maze, level);
        }
        // The field under the mark's middle is the scuttel's (the first of
        // its block where a pixel holds several).
        int64_t mx = 0, my = 0;
        overview_field_middle(*maze, level, 50, 30, mx, my);
        int32_t x = -1, y = -1;
        ASSERT_TRUE(overview_field_at(*maze, level, mx, my, x, y));
        // Fields are compared by block: at level 6 f is 4, so any x from 48 to 51 passes for 50.
        // Rows are first turned to count from the top, where the blocks start.
        const int32_t f = overview_fields_per_pixel(level);
        EXPECT_EQ(x / f, 50 / f) << level;
        EXPECT_EQ((maze->yext - 1 - y) / f, (maze->yext - 1 - 30) / f) << level;
        EXPECT_FALSE(overview_field_at(*maze, level, -1, 0, x, y));
        EXPECT_FALSE(overview_field_at(*maze, level, s->width, 0, x, y));
    }
}

}  // namespace
