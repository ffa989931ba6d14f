/*
 * Checks the pixel surface that the display draws on: creation, single pixels, filled rectangles,
 * lines, ellipses, block copies and the offset that makes a surface a window onto a larger
 * picture. Most tests draw on a surface of one background colour and compare the result with rows
 * of characters, with a pixel count or with a rule worked out per pixel. Drawing depends on state
 * kept in the surface, so a pen and brush are selected before the shapes that use them, and a line
 * starts at the current point left by the call before it. The window test sets the offset first,
 * then repeats the same drawing and compares it with the whole picture.
 */
#include "display/surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Differs from the pen, the brush, black, white and the 0 read outside a surface, so an untouched
// pixel cannot be mistaken for a drawn one.
constexpr Pixel BACKGROUND = 0x123456;
const Pen RED_PEN{pixel_rgb(255, 0, 0)};
const Brush BLUE_BRUSH{pixel_rgb(0, 0, 255)};

// EXPECT_NE rather than ASSERT_NE, because the ASSERT macros return without a value and so cannot
// stand in a function that returns one.
std::unique_ptr<Surface> blank(int32_t w, int32_t h) {
    std::unique_ptr<Surface> s = surface_create(w, h, BACKGROUND);
    EXPECT_NE(s, nullptr);
    return s;
}

// The pixels of a surface as rows of characters: '.' background, 'o'
// outline (red pen), '#' fill (blue brush), '?' anything else.
std::vector<std::string> picture(const Surface& s) {
    std::vector<std::string> rows;
    // Starts at 0, 0 and so suits surfaces without an offset, the only ones passed here.
    for (int32_t y = 0; y < s.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < s.width; ++x) {
            const Pixel p = surface_pixel(s, x, y);
            row += p == BACKGROUND ? '.' : p == RED_PEN.color ? 'o' : p == BLUE_BRUSH.color ? '#' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// A count of 0 against BACKGROUND means that nothing was drawn; the comparison adds 1 for each
// pixel that differs.
int32_t count_not(const Surface& s, Pixel color) {
    int32_t n = 0;
    for (Pixel p : s.pixels)
        n += p != color;
    return n;
}

}  // namespace

TEST(SurfaceCreate, FillsAndSelectsBlackPenWhiteBrush) {
    std::unique_ptr<Surface> s = surface_create(3, 2, BACKGROUND);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 3);
    EXPECT_EQ(s->height, 2);
    EXPECT_EQ(s->pixels, std::vector<Pixel>(6, BACKGROUND));
    EXPECT_EQ(s->pen->color, PIXEL_BLACK);
    EXPECT_EQ(s->brush->color, PIXEL_WHITE);
}

TEST(SurfaceCreate, RefusesImpossibleSizes) {
    EXPECT_EQ(surface_create(-1, 5), nullptr);
    // The product is 4295098369, just over 32 bits. Multiplied in 32 bits it would wrap to 131073
    // and look like a harmless size, so the check has to be made in a wider type.
    EXPECT_EQ(surface_create(65537, 65537), nullptr);  // more pixels than can be indexed
    std::unique_ptr<Surface> s = surface_create(2, 2, BACKGROUND);
    ASSERT_NE(s, nullptr);
    // A refused resize must leave the surface as it was, both its size and its pixels, so that the
    // caller can go on using it.
    EXPECT_FALSE(surface_resize(*s, 1 << 20, 1 << 20));
    EXPECT_EQ(s->width, 2);  // kept
    EXPECT_EQ(s->pixels.size(), 4u);
    // 4 x 1 has as many pixels as 2 x 2, so the black shows that the old contents are replaced
    // even when the count stays the same.
    EXPECT_TRUE(surface_resize(*s, 4, 1, PIXEL_BLACK));
    EXPECT_EQ(s->pixels, std::vector<Pixel>(4, PIXEL_BLACK));
}

TEST(SurfacePixel, OutsideReadsZeroAndWritesNothing) {
    std::unique_ptr<Surface> s = blank(2, 2);
    // Each pair breaks one bound. Without a check on x, (2, 0) would become index 0 * 2 + 2 and
    // hit the pixel at (0, 1); the last pair takes both coordinates to the ends of their range.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MIN, INT32_MAX}}) {
        surface_set_pixel(*s, x, y, PIXEL_WHITE);
        EXPECT_EQ(surface_pixel(*s, x, y), 0u);
    }
    EXPECT_EQ(count_not(*s, BACKGROUND), 0);
    // Index 1 pins the layout: stored column by column, this pixel would be at index 2.
    surface_set_pixel(*s, 1, 0, PIXEL_WHITE);
    EXPECT_EQ(surface_pixel(*s, 1, 0), PIXEL_WHITE);
    EXPECT_EQ(s->pixels[1], PIXEL_WHITE);  // row by row, top first
}

TEST(SurfaceFillRect, LeavesOutRightColumnAndBottomRow) {
    // The rectangle is half open: 1, 1, 3, 2 fills columns 1 and 2 of row 1 only. Equal edges
    // therefore give nothing, and an inverted rectangle is not turned round.
    struct Case {
        int32_t left, top, right, bottom;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1, 1, 3, 2, {"....", ".##.", "....", "...."}},   {0, 0, 4, 4, {"####", "####", "####", "####"}},
        {-5, -5, 1, 1, {"#...", "....", "....", "...."}},                                                  // clipped
        {3, 3, 9, 9, {"....", "....", "....", "...#"}},   {2, 2, 2, 4, {"....", "....", "....", "...."}},  // empty
        {3, 1, 1, 3, {"....", "....", "....", "...."}},  // inverted draws nothing
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> s = blank(4, 4);
        surface_fill_rect(*s, c.left, c.top, c.right, c.bottom, BLUE_BRUSH);
        EXPECT_EQ(picture(*s), c.expected) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST(SurfaceLine, DrawsWithoutEndPointAndMovesCurrentPoint) {
    // The start pixel is painted and the end pixel is not, in whichever direction the line runs:
    // from (4, 3) to (0, 3) columns 4 to 1 are painted and column 0 stays free.
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {0, 1, 4, 1, {".....", "oooo.", ".....", ".....", "....."}},
        {4, 3, 0, 3, {".....", ".....", ".....", ".oooo", "....."}},   // leftward
        {2, 4, 2, 0, {".....", "..o..", "..o..", "..o..", "..o.."}},   // upward
        {0, 0, 4, 4, {"o....", ".o...", "..o..", "...o.", "....."}},   // diagonal
        {2, 2, 2, 2, {".....", ".....", ".....", ".....", "....."}},   // no length, no pixel
        {-3, 0, 2, 0, {"oo...", ".....", ".....", ".....", "....."}},  // clipped start
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> s = blank(5, 5);
        surface_select_pen(*s, RED_PEN);
        surface_move_to(*s, c.x0, c.y0);
        surface_line_to(*s, c.x1, c.y1);
        EXPECT_EQ(picture(*s), c.expected) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
        // The current point moves to the end even when the line is clipped or has no length;
        // otherwise the next line would start in the wrong place.
        EXPECT_EQ(s->current_x, c.x1);
        EXPECT_EQ(s->current_y, c.y1);
    }
}

TEST(SurfaceLine, ChainedLinesMeetWithoutGap) {
    // Each line leaves out its end point, which the next one starts with.
    std::unique_ptr<Surface> s = blank(4, 4);
    surface_select_pen(*s, RED_PEN);
    // The first line paints columns 0 to 2, and the corner (3, 0) comes from the second line's
    // start. The last line stops short of (0, 0), which the first has painted already.
    surface_move_to(*s, 0, 0);
    surface_line_to(*s, 3, 0);
    surface_line_to(*s, 3, 3);
    surface_line_to(*s, 0, 3);
    surface_line_to(*s, 0, 0);
    EXPECT_EQ(picture(*s), (std::vector<std::string>{"oooo", "o..o", "o..o", "oooo"}));
}

// The ellipse's shape is ours, but these properties are required of every
// box: inside it, touching all four sides, mirror-symmetric, outlined with
// the pen around a fill of the brush.
TEST(SurfaceEllipse, StaysInBoxTouchesSidesAndIsSymmetric) {
    struct Box {
        int32_t w, h;
    };
    // Even and odd sizes differ in whether a middle row or column exists, and boxes one or two
    // pixels thin have no room for a fill.
    const Box boxes[] = {{1, 1},  {2, 2},  {3, 3}, {4, 4}, {7, 7},  {12, 12}, {13, 13},
                         {2, 20}, {20, 2}, {1, 9}, {9, 1}, {5, 11}, {30, 17}};
    for (const Box& box : boxes) {
        SCOPED_TRACE(std::to_string(box.w) + " x " + std::to_string(box.h));
        // The margin makes stray pixels outside the box visible, and it keeps the neighbour
        // lookups below within the picture, as a shape pixel is at least 3 away from its edge.
        const int32_t m = 3;  // margin around the box
        std::unique_ptr<Surface> s = blank(box.w + 2 * m, box.h + 2 * m);
        surface_select_pen(*s, RED_PEN);
        surface_select_brush(*s, BLUE_BRUSH);
        surface_ellipse(*s, m, m, m + box.w, m + box.h);
        const std::vector<std::string> pic = picture(*s);

        bool top = false, bottom = false, left = false, right = false;
        for (int32_t y = 0; y < s->height; ++y) {
            for (int32_t x = 0; x < s->width; ++x) {
                const char c = pic[y][x];
                ASSERT_NE(c, '?');
                const bool in_box = x >= m && x < m + box.w && y >= m && y < m + box.h;
                if (!in_box) {
                    ASSERT_EQ(c, '.') << "outside the box at " << x << "," << y;
                    continue;
                }
                if (c == '.')
                    continue;
                // The right and bottom edges are left out of the box, as for rectangles, so its
                // last column is m + box.w - 1 and its last row m + box.h - 1.
                top |= y == m;
                bottom |= y == m + box.h - 1;
                left |= x == m;
                right |= x == m + box.w - 1;
                // Mirror images in both axes.
                ASSERT_EQ(pic[y][2 * m + box.w - 1 - x], c) << x << "," << y;
                // With m = 3 and a height of 13 the mirror row is 18 - y, which swaps rows 3 and
                // 15 and leaves the middle row 9 in place.
                ASSERT_EQ(pic[2 * m + box.h - 1 - y][x], c) << x << "," << y;
                // A fill pixel has shape pixels on all four sides.
                if (c == '#') {
                    // Together these say that the outline is closed: the fill never meets the
                    // background across a pixel's side.
                    ASSERT_NE(pic[y - 1][x], '.');
                    ASSERT_NE(pic[y + 1][x], '.');
                    ASSERT_NE(pic[y][x - 1], '.');
                    ASSERT_NE(pic[y][x + 1], '.');
                }
                // An outline pixel has a 4-neighbour outside the shape.
                if (c == 'o') {
                    // This keeps the outline thin, as an outline pixel buried inside the shape
                    // would fail here.
                    ASSERT_TRUE(pic[y - 1][x] == '.' || pic[y + 1][x] == '.' || pic[y][x - 1] == '.' ||
                                pic[y][x + 1] == '.')
                        << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(top && bottom && left && right);
    }
}

TEST(SurfaceEllipse, SmallBoxesAndTheLargestCornDisc) {
    struct Case {
        int32_t w, h;
        std::vector<std::string> expected;
    };
    // The surface is exactly as large as the box, so the rows show the whole shape. At 2 x 2 the
    // outline takes every pixel, and 3 x 3 is the first square with a fill.
    const Case cases[] = {
        {2, 2, {"oo", "oo"}},
        {3, 3, {"ooo", "o#o", "ooo"}},
        {13,
         13,
         {"....ooooo....", "..oo#####oo..", ".o#########o.", ".o#########o.", "o###########o", "o###########o",
          "o###########o", "o###########o", "o###########o", ".o#########o.", ".o#########o.", "..oo#####oo..",
          "....ooooo...."}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> s = blank(c.w, c.h);
        surface_select_pen(*s, RED_PEN);
        surface_select_brush(*s, BLUE_BRUSH);
        surface_ellipse(*s, 0, 0, c.w, c.h);
        EXPECT_EQ(picture(*s), c.expected) << c.w << " x " << c.h;
    }
}

TEST(SurfaceEllipse, ClippedBoxKeepsItsShape) {
    // Drawn partly outside the surface, the visible pixels are those of the
    // whole ellipse.
    std::unique_ptr<Surface> whole = blank(40, 40);
    surface_select_pen(*whole, RED_PEN);
    surface_select_brush(*whole, BLUE_BRUSH);
    // This box lies wholly inside the 40 x 40 surface, so it serves as the unclipped reference for
    // the shifted copies.
    surface_ellipse(*whole, 10, 10, 31, 27);
    // The shifts cut the shape at the left and top, at the right and bottom, at the left alone and
    // at the top alone.
    for (auto [dx, dy] : {std::pair{-15, -12}, {12, 16}, {-20, 0}, {0, -20}}) {
        std::unique_ptr<Surface> part = blank(40, 40);
        surface_select_pen(*part, RED_PEN);
        surface_select_brush(*part, BLUE_BRUSH);
        surface_ellipse(*part, 10 + dx, 10 + dy, 31 + dx, 27 + dy);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // Undoes the shift: with -15, -12 the pixel (0, 0) of the part is (15, 12) of the
                // whole. Where that falls outside the whole there is no ellipse, so the background
                // is expected.
                const int32_t wx = x - dx, wy = y - dy;
                const Pixel expected =
                    wx >= 0 && wy >= 0 && wx < 40 && wy < 40 ? surface_pixel(*whole, wx, wy) : BACKGROUND;
                ASSERT_EQ(surface_pixel(*part, x, y), expected) << dx << "," << dy << " at " << x << "," << y;
            }
    }
}

TEST(SurfaceEllipse, EmptyOrInvertedBoxDrawsNothing) {
    std::unique_ptr<Surface> s = blank(8, 8);
    // The default black pen and white brush are in use; both differ from the background, so a
    // single drawn pixel would be counted. The boxes are, in order, without width, inverted, off
    // the surface and at the lowest coordinates, where stepping one pixel further left or up would
    // overflow.
    surface_ellipse(*s, 2, 2, 2, 6);
    surface_ellipse(*s, 6, 6, 2, 2);
    surface_ellipse(*s, 100, 100, 120, 120);
    surface_ellipse(*s, INT32_MIN, INT32_MIN, INT32_MIN + 3, INT32_MIN + 3);
    EXPECT_EQ(count_not(*s, BACKGROUND), 0);
}

TEST(SurfaceBlit, CopiesAndCombinesBlocks) {
    struct Case {
        RasterOp op;
        Pixel destination, source, expected;
    };
    // And keeps the bits set in both, Or those set in either: for the first byte F0 and 0F give 00
    // and FF, for the middle one F0 and F0 give F0 both times.
    const Case cases[] = {
        {RasterOp::Copy, 0xF0F0F0, 0x0FF00F, 0x0FF00F},
        {RasterOp::And, 0xF0F0F0, 0x0FF00F, 0x00F000},
        {RasterOp::Or, 0xF0F0F0, 0x0FF00F, 0xFFF0FF},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> d = surface_create(4, 4, c.destination);
        std::unique_ptr<Surface> src = surface_create(3, 3, c.source);
        // The arguments are the destination corner, the block's width and height, the source and
        // its corner. Here columns 1 and 2 of rows 2 and 3 change, and the rest must keep the
        // destination colour.
        surface_blit(*d, 1, 2, 2, 2, *src, 1, 1, c.op);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                const bool hit = x >= 1 && x < 3 && y >= 2 && y < 4;
                EXPECT_EQ(surface_pixel(*d, x, y), hit ? c.expected : c.destination) << x << "," << y;
            }
    }
}

TEST(SurfaceBlit, ClipsAgainstBothSurfaces) {
    // Source pixels carry their coordinates, so a wrong offset shows.
    std::unique_ptr<Surface> src = surface_create(4, 4, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            surface_set_pixel(*src, x, y, static_cast<Pixel>(0x100 + 16 * y + x));
    struct Case {
        int32_t x, y, w, h, sx, sy;
    };
    // Cutting one side must move the other along with it. In the first case destination (0, 0)
    // shows source (2, 1); in the third, source (0, 0) lands on (1, 2), and the columns and rows
    // before it stay background.
    const Case cases[] = {
        {-2, -1, 4, 4, 0, 0},  // off the destination's top-left
        {3, 3, 4, 4, 0, 0},    // off its bottom-right
        {0, 0, 4, 4, -1, -2},  // off the source's top-left
        {1, 1, 5, 5, 2, 2},    // off the source's bottom-right
        {0, 0, 0, 3, 0, 0},    // empty
        {0, 0, -2, 3, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> d = blank(5, 5);
        surface_blit(*d, c.x, c.y, c.w, c.h, *src, c.sx, c.sy, RasterOp::Copy);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x) {
                const int32_t bx = x - c.x, by = y - c.y;  // place in the block
                const int32_t sx = c.sx + bx, sy = c.sy + by;
                // A pixel is copied only if it lies in the block and its source pixel exists. The
                // destination's own bounds need no test, as the loops stay within them.
                const bool hit = bx >= 0 && by >= 0 && bx < c.w && by < c.h && sx >= 0 && sy >= 0 && sx < 4 && sy < 4;
                EXPECT_EQ(surface_pixel(*d, x, y), hit ? surface_pixel(*src, sx, sy) : BACKGROUND)
                    << "case " << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
}

TEST(SurfaceBlit, OverlappingBlockWithinOneSurface) {
    std::unique_ptr<Surface> s = surface_create(5, 1, 0);
    for (int32_t x = 0; x < 5; ++x)
        surface_set_pixel(*s, x, 0, static_cast<Pixel>(x + 1));
    // Copied from left to right in place, the first pixel would spread and give 1, 1, 1, 1, 1. The
    // second blit goes the other way, where copying from right to left would fail in the same
    // manner, so one fixed order cannot pass both.
    surface_blit(*s, 1, 0, 4, 1, *s, 0, 0, RasterOp::Copy);
    EXPECT_EQ(s->pixels, (std::vector<Pixel>{1, 1, 2, 3, 4}));
    surface_blit(*s, 0, 0, 4, 1, *s, 1, 0, RasterOp::Copy);
    EXPECT_EQ(s->pixels, (std::vector<Pixel>{1, 2, 3, 4, 4}));
}

TEST(SurfaceStockObjects, HaveTheirColours) {
    EXPECT_EQ(WHITE_PEN.color, 0xFFFFFFu);
    EXPECT_EQ(BLACK_PEN.color, 0x000000u);
    EXPECT_EQ(WHITE_BRUSH.color, 0xFFFFFFu);
    EXPECT_EQ(LTGRAY_BRUSH.color, pixel_rgb(192, 192, 192));
}

namespace {

// Every kind of drawing, in picture coordinates, some of it off the part of
// the picture that a window holds.
void draw_everything(Surface& s, const Surface& sheet) {
    surface_fill_rect(s, 2, 3, 30, 9, BLUE_BRUSH);
    surface_set_pixel(s, 17, 12, RED_PEN.color);
    surface_select_pen(s, RED_PEN);
    surface_move_to(s, 0, 0);
    // Slanted lines are the hard case for a window: it must show the same steps as the whole line,
    // not those of a new line begun at its edge.
    surface_line_to(s, 39, 27);
    surface_move_to(s, 35, 2);
    surface_line_to(s, 5, 25);
    surface_select_brush(s, BLUE_BRUSH);
    surface_ellipse(s, 8, 10, 29, 24);
    surface_blit(s, 20, 14, 9, 7, sheet, 1, 1, RasterOp::Copy);
    // And and Or mix with what is already there, so they come after the shapes and also show
    // whether a window holds the right pixels beneath them.
    surface_blit(s, 3, 18, 9, 7, sheet, 2, 0, RasterOp::And);
    surface_blit(s, 30, 20, 6, 6, sheet, 0, 2, RasterOp::Or);
}

}  // namespace

TEST(SurfaceWindow, AWindowOntoThePictureHoldsExactlyThePixelsItCovers) {
    std::unique_ptr<Surface> sheet = blank(12, 10);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 12; ++x)
            surface_set_pixel(*sheet, x, y, pixel_rgb(17 * x, 23 * y, 255 - 9 * x));
    std::unique_ptr<Surface> whole = blank(40, 28);
    draw_everything(*whole, *sheet);
    struct Case {
        int32_t x, y, w, h;
    };
    const Case cases[] = {
        {0, 0, 40, 28}, {5, 4, 13, 9},  {11, 12, 20, 7},  {33, 20, 7, 8},
        {0, 17, 40, 3}, {36, 0, 4, 28}, {-3, -2, 10, 10},  // partly before the picture
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> part = blank(c.w, c.h);
        // Set before drawing: the same calls with the same picture coordinates must now land on
        // the part's own pixels.
        part->offset_x = c.x;
        part->offset_y = c.y;
        draw_everything(*part, *sheet);
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                // surface_pixel takes picture coordinates too, so both surfaces are read at the
                // same px, py. Nothing is drawn at negative coordinates, where the part must still
                // be background.
                int32_t px = c.x + x, py = c.y + y;
                Pixel want = px >= 0 && py >= 0 ? surface_pixel(*whole, px, py) : BACKGROUND;
                ASSERT_EQ(surface_pixel(*part, px, py), want) << c.x << "," << c.y << " at " << px << "," << py;
            }
        // Clipping gives the overlap of window and rectangle in picture coordinates: for the
        // window at -3, -2 of 10 x 10 it starts at 0, 0 and ends at column 7.
        SurfaceRect clipped = surface_rect_clip(*part, {0, 0, 40, 28});
        EXPECT_EQ(clipped.x, std::max(c.x, 0));
        EXPECT_EQ(clipped.y, std::max(c.y, 0));
        EXPECT_EQ(clipped.x + clipped.width, std::min(c.x + c.w, 40));
    }
    // A window is also a source, in picture coordinates.
    std::unique_ptr<Surface> part = blank(10, 10);
    part->offset_x = 20;
    part->offset_y = 10;
    draw_everything(*part, *sheet);
    std::unique_ptr<Surface> copy = blank(4, 4);
    // The window covers columns 20 to 29 and rows 10 to 19, so the block from (23, 14) to (26, 17)
    // lies inside it, and two opposite corners are enough to show a wrong offset.
    surface_blit(*copy, 0, 0, 4, 4, *part, 23, 14, RasterOp::Copy);
    EXPECT_EQ(surface_pixel(*copy, 0, 0), surface_pixel(*whole, 23, 14));
    EXPECT_EQ(surface_pixel(*copy, 3, 3), surface_pixel(*whole, 26, 17));
}
