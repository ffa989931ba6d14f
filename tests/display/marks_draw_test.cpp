#include "display/marks_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "display/draw.h"
#include "display/trail.h"

namespace {

// A text mark from a string.
Mark words(int32_t x, int32_t y, const std::string& t) { return mark_text(x, y, t.data(), t.size()); }

// The cleared 4 x 3 maze (home (0, 0)) drawn with marks, and its picture
// drawn without them to compare.
class MarksDraw : public ::testing::Test {
protected:
    void SetUp() override {
        maze = maze_create(4, 3);
        marks_reset(marks, 4, 3);
        surface = surface_create(16 * 4 + 1, 16 * 3 + 1);
        plain = surface_create(16 * 4 + 1, 16 * 3 + 1);
        draw_maze(*plain, *maze);
        draw_maze(*surface, *maze);
    }
    void mark(const Mark& m) { marks_draw_change(surface.get(), *maze, marks, m); }
    Pixel at(int32_t x, int32_t y) const { return surface_pixel(*surface, x, y); }
    // The pixels of field (x, y)'s 15 x 15 interior that differ from the
    // plain picture, as a picture of '#' (black), 'o' (white), '.' (same).
    std::string changed_text(int32_t x, int32_t y) const {
        const FieldGeometry g = field_geometry(*maze);
        std::string rows;
        for (int32_t py = field_bottom(g, y) - 15; py < field_bottom(g, y); py++) {
            for (int32_t px = field_left(g, x); px < field_left(g, x) + 15; px++) {
                const Pixel p = at(px, py);
                rows += p == surface_pixel(*plain, px, py) ? '.'
                        : p == PIXEL_BLACK                 ? '#'
                        : p == PIXEL_WHITE                 ? 'o'
                                                           : '?';
            }
            rows += '\n';
        }
        return rows;
    }

    std::unique_ptr<Maze> maze;
    Marks marks;
    std::unique_ptr<Surface> surface, plain;
};

TEST_F(MarksDraw, AColourFillsTheInteriorUnderTheCorn) {
    maze_set_cell(*maze, 1, 0, CELL_CORN, 12);
    draw_maze(*plain, *maze);
    draw_maze(*surface, *maze);
    mark(mark_colour(1, 0, 9));
    mark(mark_colour(0, 0, 11));  // the home field
    const FieldGeometry g = field_geometry(*maze);
    const Pixel light_blue = pixel_rgb(150, 195, 245), navy = pixel_rgb(35, 50, 130);
    EXPECT_EQ(mark_colour_pixel(9), light_blue);
    for (int32_t py = field_bottom(g, 0) - 15; py < field_bottom(g, 0); py++)
        for (int32_t px = field_left(g, 0); px < field_left(g, 0) + 15; px++)
            ASSERT_EQ(at(px, py), navy) << px << "," << py;
    // Where the disc is, the corn; around it, the colour; the walls as they were.
    int32_t blue = 0, same = 0;
    for (int32_t py = field_bottom(g, 0) - 16; py <= field_bottom(g, 0); py++)
        for (int32_t px = field_left(g, 1) - 1; px <= field_left(g, 1) + 15; px++) {
            const Pixel was = surface_pixel(*plain, px, py);
            if (at(px, py) == was)
                same++;
            else if (at(px, py) == light_blue && was == PIXEL_WHITE)
                blue++;
            else
                ADD_FAILURE() << "pixel " << px << "," << py;
        }
    EXPECT_GT(blue, 60);
    EXPECT_GT(same, 17 * 17 - 15 * 15);
    // Colour 0 takes it away: the field is as before.
    mark(mark_colour(1, 0, 0));
    mark(mark_colour(0, 0, 0));
    EXPECT_EQ(surface->pixels, plain->pixels);
}

TEST_F(MarksDraw, TextStandsInOneOrTwoRowsClearOfTheMiddleRow) {
    mark(words(1, 1, "12"));
    EXPECT_EQ(changed_text(1, 1),
              "...............\n"
              "...............\n"
              ".....#..###....\n"
              "....##....#....\n"
              ".....#..###....\n"
              ".....#..#......\n"
              "....###.###....\n"
              "...............\n"
              "...............\n"
              "...............\n"
              "...............\n"
              "...............\n"
              "...............\n"
              "...............\n"
              "...............\n");
    mark(words(1, 1, "Ab3.x"));
    EXPECT_EQ(changed_text(1, 1),
              "...............\n"
              "...............\n"
              ".#..#...###....\n"
              "#.#.##....#....\n"
              "###.#.#..##....\n"
              "#.#.#.#...#....\n"
              "#.#.##..###....\n"
              "...............\n"
              "...............\n"
              "........#.#....\n"
              ".........#.....\n"
              ".........#.....\n"
              ".....#..#.#....\n"
              "...............\n"
              "...............\n");
    // A new text replaces the old; none takes it away.
    mark(words(1, 1, ""));
    EXPECT_EQ(surface->pixels, plain->pixels);
    // However long, a text leaves the middle row and column free, where the
    // trail runs.
    for (size_t n = 1; n <= 8; ++n) {
        mark(words(1, 1, std::string(n, '#')));
        const std::string rows = changed_text(1, 1);
        for (size_t i = 0; i < 15; ++i) {
            EXPECT_EQ(rows[7 * 16 + i], '.') << n << " characters, column " << i;
            EXPECT_EQ(rows[i * 16 + 7], '.') << n << " characters, row " << i;
        }
    }
}

// Text is black where what lies under it is light, white where it is dark:
// over a navy field white, over its yellow corn black.
TEST_F(MarksDraw, TextReadsOverDarkAndLightAlike) {
    maze_set_cell(*maze, 2, 1, CELL_CORN, 12);
    draw_maze(*surface, *maze);
    mark(mark_colour(2, 1, 11));
    mark(words(2, 1, "8888"));
    const FieldGeometry g = field_geometry(*maze);
    int32_t black = 0, white = 0;
    const int32_t top = field_bottom(g, 1) - 13, left = field_left(g, 2);
    for (int32_t i = 0; i < 4; i++)
        for (int32_t row = 0; row < 5; row++)
            for (int32_t column = 0; column < 3; column++) {
                if (!(mark_glyph('8') & (1u << (14 - (3 * row + column)))))
                    continue;
                const Pixel p = at(left + 4 * i + column, top + row);
                black += p == PIXEL_BLACK;
                white += p == PIXEL_WHITE;
                ASSERT_TRUE(p == PIXEL_BLACK || p == PIXEL_WHITE);
            }
    EXPECT_EQ(black + white, 4 * 13);
    EXPECT_GT(black, 20);  // on the disc
    EXPECT_GT(white, 0);   // on the navy around it
}

// A believed side is a line one pixel inside the field's edge, solid for a
// wall and dotted for an open side; the wall lines stay as they are.
TEST_F(MarksDraw, BeliefsAreLinesInsideTheEdge) {
    mark(mark_belief(1, 1, 0, Belief::Wall));
    mark(mark_belief(1, 1, 1, Belief::Open));
    const FieldGeometry g = field_geometry(*maze);
    const int32_t l = field_left(g, 1), b = field_bottom(g, 1);
    for (int32_t i = 0; i < 15; i++) {
        EXPECT_EQ(at(l + 14, b - 15 + i), BELIEF_WALL_COLOR) << i;  // the wall's, also in the corners
        if (i < 14) {
            EXPECT_EQ(at(l + i, b - 15), i % 2 == 0 ? BELIEF_OPEN_COLOR : PIXEL_WHITE) << i;
            EXPECT_EQ(at(l + i, b - 1), PIXEL_WHITE) << i;  // the south side: unknown
        }
        EXPECT_EQ(at(l + 15, b - 15 + i), surface_pixel(*plain, l + 15, b - 15 + i)) << i;
    }
    mark(mark_belief(1, 1, 0, Belief::Unknown));
    mark(mark_belief(1, 1, 1, Belief::Unknown));
    EXPECT_EQ(surface->pixels, plain->pixels);
}

// A mark drawn again keeps the trail that crossed the field, and a clear
// paints every marked field as it was, trail and all.
TEST_F(MarksDraw, TheTrailStaysOverMarksAndAClearLeavesIt) {
    const TrailCrash crash{1, 0, 3};
    trail_draw_step(*surface, *maze, 0, 0, 1, 0);
    trail_draw_crash(*surface, *maze, crash);
    trail_draw_step(*plain, *maze, 0, 0, 1, 0);
    trail_draw_crash(*plain, *maze, crash);
    const std::vector<Pixel> with_trail = surface->pixels;
    mark(mark_colour(0, 0, 5));
    mark(words(1, 0, "99"));
    mark(mark_belief(1, 0, 3, Belief::Wall));
    mark(mark_colour(3, 2, 1));
    int32_t trail = 0;
    for (size_t i = 0; i < surface->pixels.size(); i++)
        if (with_trail[i] == TRAIL_LINE_COLOR || with_trail[i] == TRAIL_CRASH_COLOR)
            trail += surface->pixels[i] == with_trail[i];
    EXPECT_EQ(trail, 17 + 9);  // the step's line, the crash's block
    Mark clear;
    EXPECT_FALSE(surface_rect_empty(marks_draw_change(surface.get(), *maze, marks, clear)));
    EXPECT_EQ(surface->pixels, with_trail);
    EXPECT_TRUE(surface_rect_empty(marks_draw_change(surface.get(), *maze, marks, clear)));
}

// The window's picture with marks is the same whether they came one by one
// or were drawn at once.
TEST_F(MarksDraw, DrawnAsTheyComeIsDrawnAtOnce) {
    maze_set_cell(*maze, 2, 2, CELL_CORN, 7);
    maze_set_cell(*maze, 1, 1, WALL_EAST, WALL_EAST);
    draw_maze(*surface, *maze);
    mark(mark_colour(2, 2, 3));
    mark(words(2, 2, "a"));
    mark(words(1, 1, "far away"));
    mark(mark_belief(1, 1, 0, Belief::Open));
    mark(mark_belief(2, 1, 2, Belief::Wall));
    mark(mark_colour(2, 2, 14));
    auto whole = surface_create(surface->width, surface->height);
    draw_maze(*whole, *maze, &marks);
    EXPECT_EQ(surface->pixels, whole->pixels);
}

// Every printable character has a glyph of its own, and space is empty.
TEST(MarkGlyph, EveryPrintableCharacterIsDrawnAndTellsApart) {
    std::set<uint16_t> seen;
    for (int c = 0x21; c < 0x7F; c++) {
        EXPECT_NE(mark_glyph(static_cast<char>(c)), 0) << static_cast<char>(c);
        EXPECT_TRUE(seen.insert(mark_glyph(static_cast<char>(c))).second) << static_cast<char>(c);
    }
    EXPECT_EQ(mark_glyph(' '), 0);
    EXPECT_EQ(mark_glyph('\t'), 0);
    EXPECT_EQ(mark_glyph(static_cast<char>(0xC3)), 0);
}

}  // namespace
