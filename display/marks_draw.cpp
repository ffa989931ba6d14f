#include "display/marks_draw.h"

#include <cstddef>
#include <vector>

#include "display/draw.h"
#include "display/trail.h"

namespace {

// The printable ASCII characters from ' ' to '~', 3 x 5 pixels each, row
// by row from the top, the leftmost pixel of a row its highest bit.
const uint16_t GLYPHS[95] = {
    0x0000, 0x2482, 0x5a00, 0x5f7d, 0x3c9e, 0x42a1, 0x2aab, 0x2400,  // sp ! " # $ % & '
    0x1491, 0x4494, 0x0aa8, 0x05d0, 0x0014, 0x01c0, 0x0002, 0x12a4,  // ( ) * + , - . /
    0x7b6f, 0x2c97, 0x73e7, 0x72cf, 0x5bc9, 0x79cf, 0x79ef, 0x7252,  // 0 1 2 3 4 5 6 7
    0x7bef, 0x7bcf, 0x0410, 0x0414, 0x1511, 0x0e38, 0x4454, 0x72c2,  // 8 9 : ; < = > ?
    0x2be3, 0x2bed, 0x6bae, 0x3923, 0x6b6e, 0x79a7, 0x79a4, 0x396b,  // @ A B C D E F G
    0x5bed, 0x7497, 0x126a, 0x5bad, 0x4927, 0x5fed, 0x6b6d, 0x2b6a,  // H I J K L M N O
    0x6ba4, 0x2b73, 0x6bad, 0x388e, 0x7492, 0x5b6f, 0x5b6a, 0x5bfd,  // P Q R S T U V W
    0x5aad, 0x5a92, 0x72a7, 0x6926, 0x4889, 0x324b, 0x2a00, 0x0007,  // X Y Z [ \ ] ^ _
    0x4400, 0x076b, 0x4d6e, 0x0723, 0x176b, 0x05e3, 0x15d2, 0x075e,  // ` a b c d e f g
    0x4d6d, 0x2197, 0x106a, 0x4bb5, 0x6497, 0x0fed, 0x0d6d, 0x056a,  // h i j k l m n o
    0x0d74, 0x0759, 0x0724, 0x078e, 0x2e91, 0x0b6b, 0x0b6a, 0x0b7f,  // p q r s t u v w
    0x0a95, 0x0b5e, 0x0ee7, 0x3513, 0x2492, 0x6456, 0x0780,          // x y z { | } ~
};

// Black on a light pixel, white on a dark one.
Pixel ink_over(Pixel under) {
    const uint32_t r = (under >> 16) & 0xFF, g = (under >> 8) & 0xFF, b = under & 0xFF;
    return 299 * r + 587 * g + 114 * b >= 128000 ? PIXEL_BLACK : PIXEL_WHITE;
}

void draw_glyph(Surface& surface, char c, int32_t left, int32_t top) {
    const uint16_t bits = mark_glyph(c);
    for (int32_t row = 0; row < 5; row++)
        for (int32_t column = 0; column < 3; column++)
            if (bits & (1u << (14 - (3 * row + column)))) {
                const int32_t px = left + column, py = top + row;
                surface_set_pixel(surface, px, py, ink_over(surface_pixel(surface, px, py)));
            }
}

// One row of text in the field's 15 interior columns from l, as near the
// middle as its characters leave the middle column (l + 7), where the trail
// runs, free: they start at a multiple of 4 from l.
void draw_text_row(Surface& surface, const char* text, int32_t n, int32_t l, int32_t top) {
    const int32_t width = 4 * n - 1;
    const int32_t left = l + (15 - width) / 2 / 4 * 4;
    for (int32_t i = 0; i < n; i++)
        draw_glyph(surface, text[i], left + 4 * i, top);
}

//   interior L..L+14, B-15..B-1; the believed side s on its outer line:
//     1: row B-15
//   2: column L   0: column L+14
//     3: row B-1
void draw_belief(Surface& surface, int32_t side, Belief belief, int32_t l, int32_t b) {
    if (belief == Belief::Unknown)
        return;
    const Pixel color = belief == Belief::Wall ? BELIEF_WALL_COLOR : BELIEF_OPEN_COLOR;
    for (int32_t i = 0; i < 15; i++) {
        if (belief == Belief::Open && i % 2 == 1)
            continue;
        switch (side) {
        case 0:
            surface_set_pixel(surface, l + 14, b - 15 + i, color);
            break;
        case 1:
            surface_set_pixel(surface, l + i, b - 15, color);
            break;
        case 2:
            surface_set_pixel(surface, l, b - 15 + i, color);
            break;
        default:
            surface_set_pixel(surface, l + i, b - 1, color);
            break;
        }
    }
}

bool is_trail(Pixel p) { return p == TRAIL_LINE_COLOR || p == TRAIL_CRASH_COLOR; }

}  // namespace

Pixel mark_colour_pixel(int32_t colour) {
    if (colour < 1 || colour > MARK_COLOURS)
        return PIXEL_WHITE;
    const MarkColour& c = MARK_PALETTE[colour];
    return pixel_rgb(c.red, c.green, c.blue);
}

uint16_t mark_glyph(char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 0x20 && b < 0x7F ? GLYPHS[b - 0x20] : 0;
}

void draw_field_marks(Surface& surface, const FieldGeometry& geometry, const FieldMarks& marks, int32_t x, int32_t y) {
    const int32_t l = field_left(geometry, x);
    const int32_t b = field_bottom(geometry, y);
    // Walls over open sides where two meet in a corner.
    for (Belief kind : {Belief::Open, Belief::Wall})
        for (int32_t side = 0; side < 4; side++)
            if (field_belief(marks, side) == kind)
                draw_belief(surface, side, kind, l, b);
    const int32_t n = marks.text_size > MARK_TEXT_MOST ? static_cast<int32_t>(MARK_TEXT_MOST) : marks.text_size;
    if (n == 0)
        return;
    // The rows keep clear of the trail's line through the field's middle
    // row (b - 8), and of its edge rows, where the believed walls are.
    if (n <= 4) {
        draw_text_row(surface, marks.text, n, l, b - 13);
        return;
    }
    const int32_t first = (n + 1) / 2;
    draw_text_row(surface, marks.text, first, l, b - 13);
    draw_text_row(surface, marks.text + first, n - first, l, b - 7);
}

SurfaceRect draw_cell_again(Surface& surface, const Maze& maze, const Marks* marks, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= maze.xext || y >= maze.yext)
        return {0, 0, 0, 0};
    const FieldGeometry geometry = field_geometry(maze);
    const SurfaceRect bounds = draw_cell_bounds(geometry, x, y);
    // The trail drawn across the field: at most its 17 x 17 pixels.
    struct Kept {
        int32_t x, y;
        Pixel color;
    };
    Kept kept[17 * 17];
    size_t count = 0;
    for (int32_t py = bounds.y; py < bounds.y + bounds.height; py++)
        for (int32_t px = bounds.x; px < bounds.x + bounds.width; px++) {
            const Pixel p = surface_pixel(surface, px, py);
            if (is_trail(p))
                kept[count++] = {px, py, p};
        }
    const FieldMarks field = marks ? marks_at(*marks, x, y) : FieldMarks{};
    draw_cell(surface, geometry, maze, x, y, field_marked(field) ? &field : nullptr);
    for (size_t i = 0; i < count; i++)
        surface_set_pixel(surface, kept[i].x, kept[i].y, kept[i].color);
    return surface_rect_clip(surface, bounds);
}

SurfaceRect marks_draw_change(Surface* surface, const Maze& maze, Marks& marks, const Mark& mark) {
    if (mark.kind != MarkKind::Clear) {
        if (!marks_apply(marks, mark) || !surface)
            return {0, 0, 0, 0};
        return draw_cell_again(*surface, maze, &marks, mark.x, mark.y);
    }
    std::vector<std::pair<int32_t, int32_t>> had;
    if (surface)
        marks_for_each(marks, [&](int32_t x, int32_t y, const FieldMarks&) { had.push_back({x, y}); });
    marks_apply(marks, mark);
    SurfaceRect changed{0, 0, 0, 0};
    for (const auto& [x, y] : had)
        changed = surface_rect_union(changed, draw_cell_again(*surface, maze, &marks, x, y));
    return changed;
}
