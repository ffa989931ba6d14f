#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What a controller shows of what it thinks: on each field of the maze a
// colour, a short text and four believed walls. Marks are requests like the
// others, but they change nothing of the run: the scuttel, its score and its
// counters never see them. Their state is a plain value, the same for the
// window, its player and scuttel render; it holds at most one colour, one
// text and four beliefs a field, so its memory is bounded by the maze's
// size whatever a controller sends.

// The colours a field can have: 1 to MARK_COLOURS; 0 is none.
constexpr int32_t MARK_COLOURS = 16;

// The most bytes of a field's text.
constexpr size_t MARK_TEXT_MOST = 8;

struct MarkColour {
    const char* name;  // "light blue"
    uint8_t red, green, blue;
};

// The palette by number: [0] is "none", [1] to [16] the colours.
extern const MarkColour MARK_PALETTE[MARK_COLOURS + 1];

// What a controller believes of a side of a field.
enum class Belief : uint8_t { Unknown = 0, Open = 1, Wall = 2 };

// What one mark request does.
enum class MarkKind : uint8_t { Colour, Text, Belief, Clear };

// One mark, as the protocol hands it on: its kind and its field in the
// maze's own coordinates (0 to xext - 1, 0 to yext - 1; home is not (0, 0)
// here). Clear names no field.
struct Mark {
    MarkKind kind = MarkKind::Clear;
    int32_t x = 0, y = 0;
    uint8_t colour = 0;  // Colour: 0 takes the colour away
    uint8_t side = 0;    // Belief: as the headings, 0 +x, 1 +y, 2 -x, 3 -y
    Belief belief = Belief::Unknown;
    uint8_t text_size = 0;  // Text: 0 takes the text away
    char text[MARK_TEXT_MOST] = {};
};

// A mark of each kind on field (x, y): colour 0 to MARK_COLOURS, a text
// of size bytes (at most MARK_TEXT_MOST are kept), side 0 to 3.
Mark mark_colour(int32_t x, int32_t y, uint8_t colour);
Mark mark_text(int32_t x, int32_t y, const char* text, size_t size);
Mark mark_belief(int32_t x, int32_t y, uint8_t side, Belief belief);

// The marks of one field.
struct FieldMarks {
    uint8_t colour = 0;
    uint8_t beliefs = 0;  // two bits a side: side s in bits 2s and 2s + 1
    uint8_t text_size = 0;
    char text[MARK_TEXT_MOST] = {};
};

// The belief of side 0 to 3 of a field.
Belief field_belief(const FieldMarks& field, int32_t side);

// Whether the field has any mark.
bool field_marked(const FieldMarks& field);

// The marks of a maze of xext by yext fields. Fields are kept in pages that
// are made at their first mark, so a large maze with a few marks costs
// little.
struct Marks {
    static constexpr size_t PAGE = 256;  // fields a page
    int32_t xext = 0;
    int32_t yext = 0;
    std::vector<std::vector<FieldMarks>> pages;  // empty for a page without marks
};

// Forgets every mark and takes the size of an xext by yext maze.
void marks_reset(Marks& marks, int32_t xext, int32_t yext);

// Applies mark. Returns true when a field's marks (or, for Clear, any marks)
// changed; false when nothing changed, the field lies outside the maze, or
// memory for its page ran out (the mark is then not kept).
bool marks_apply(Marks& marks, const Mark& mark);

// The marks of field (x, y); none outside the maze.
FieldMarks marks_at(const Marks& marks, int32_t x, int32_t y);

// Whether no field has a mark.
bool marks_empty(const Marks& marks);

// Calls visit for every field with a mark, in no particular order.
void marks_for_each(const Marks& marks, const std::function<void(int32_t x, int32_t y, const FieldMarks&)>& visit);
