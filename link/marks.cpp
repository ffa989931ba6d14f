/*
 * Stores the marks a controller draws on a maze, one FieldMarks for each field, in pages that are
 * made when a field in them is first marked, so a large maze with few marks costs little memory.
 * marks_reset must set the size before marks are taken; the mark_ functions build a Mark, and
 * marks_apply puts it into the pages and tells whether the picture changed. Reading with marks_at,
 * marks_empty or marks_for_each makes no pages. When memory runs out, a mark is dropped and
 * nothing is thrown from the page allocations.
 */
#include "link/marks.h"

#include <algorithm>
#include <cstring>
#include <new>

// Light and dark colours that tell apart at a glance, none of them the
// white, light gray, black, yellow or orange of the fields, nor the trail's
// blue and red, which are drawn over the marks.
const MarkColour MARK_PALETTE[MARK_COLOURS + 1] = {
    {"none", 255, 255, 255},        //
    {"red", 230, 70, 60},           // 1
    {"orange", 245, 150, 50},       // 2
    {"yellow", 250, 220, 90},       // 3
    {"lime", 180, 225, 80},         // 4
    {"green", 70, 175, 80},         // 5
    {"dark green", 30, 110, 60},    // 6
    {"teal", 40, 170, 160},         // 7
    {"cyan", 130, 225, 235},        // 8
    {"light blue", 150, 195, 245},  // 9
    {"blue", 60, 110, 215},         // 10
    {"navy", 35, 50, 130},          // 11
    {"purple", 130, 80, 190},       // 12
    {"lavender", 200, 175, 235},    // 13
    {"pink", 240, 150, 200},        // 14
    {"brown", 140, 90, 50},         // 15
    {"gray", 140, 140, 140},        // 16
};

namespace {

// With an extent of 0 no field is inside; marks_reset uses this to turn marks off when it gets no
// page table.
bool inside(const Marks& marks, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < marks.xext && y < marks.yext; }

// Row by row from y = 0: in a maze 10 wide, (3, 2) is 23. The casts come before the product, so a
// large maze does not overflow int32_t. Valid only for a field that is inside.
size_t index_of(const Marks& marks, int32_t x, int32_t y) {
    return static_cast<size_t>(y) * static_cast<size_t>(marks.xext) + static_cast<size_t>(x);
}

// The field's record, its page made when there is none; null when memory
// runs out.
FieldMarks* field_of(Marks& marks, int32_t x, int32_t y) {
    const size_t at = index_of(marks, x, y);
    std::vector<FieldMarks>& page = marks.pages[at / Marks::PAGE];
    // A page is either empty or PAGE records long, which is why emptiness alone tells whether it
    // must be made.
    if (page.empty()) {
        try {
            page.resize(Marks::PAGE);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    return &page[at % Marks::PAGE];
}

// Only the first text_size bytes of the texts count, and the sizes are compared before memcmp
// relies on them.
bool same(const FieldMarks& a, const FieldMarks& b) {
    return a.colour == b.colour && a.beliefs == b.beliefs && a.text_size == b.text_size &&
           std::memcmp(a.text, b.text, a.text_size) == 0;
}

}  // namespace

Mark mark_colour(int32_t x, int32_t y, uint8_t colour) {
    Mark mark;
    mark.kind = MarkKind::Colour;
    mark.x = x;
    mark.y = y;
    mark.colour = colour;
    return mark;
}

Mark mark_text(int32_t x, int32_t y, const char* text, size_t size) {
    Mark mark;
    mark.kind = MarkKind::Text;
    mark.x = x;
    mark.y = y;
    // A longer text is cut to MARK_TEXT_MOST, so the copy stays inside mark.text. The length is
    // kept beside the bytes, and no terminator is added.
    mark.text_size = static_cast<uint8_t>(std::min(size, MARK_TEXT_MOST));
    std::memcpy(mark.text, text, mark.text_size);
    return mark;
}

Mark mark_belief(int32_t x, int32_t y, uint8_t side, Belief belief) {
    Mark mark;
    mark.kind = MarkKind::Belief;
    mark.x = x;
    mark.y = y;
    mark.side = side;
    mark.belief = belief;
    return mark;
}

// beliefs holds two bits for each side, side 0 lowest: with beliefs 36 (binary 100100), side 1
// reads 1, side 2 reads 2, and sides 0 and 3 read 0.
Belief field_belief(const FieldMarks& field, int32_t side) {
    return static_cast<Belief>((field.beliefs >> (2 * (side & 3))) & 3);
}

bool field_marked(const FieldMarks& field) { return field.colour != 0 || field.beliefs != 0 || field.text_size != 0; }

// Drops all earlier marks, even when the size stays the same. A negative extent counts as 0.
void marks_reset(Marks& marks, int32_t xext, int32_t yext) {
    marks.xext = std::max(xext, 0);
    marks.yext = std::max(yext, 0);
    const size_t fields = static_cast<size_t>(marks.xext) * static_cast<size_t>(marks.yext);
    marks.pages.clear();
    marks.pages.shrink_to_fit();
    try {
        // Rounded up, so that a last, partly used page gets its place: PAGE + 1 fields need 2
        // pages, 0 fields none. Only the table is made here; its pages start empty.
        marks.pages.resize((fields + Marks::PAGE - 1) / Marks::PAGE);
    } catch (const std::bad_alloc&) {
        // No page table: the maze takes no marks.
        marks.xext = marks.yext = 0;
    }
}

bool marks_apply(Marks& marks, const Mark& mark) {
    if (mark.kind == MarkKind::Clear) {
        // Asked before the pages are emptied, as the result must tell whether there was something
        // to clear. The page table keeps its length, so marks can be set again without
        // marks_reset.
        const bool any = !marks_empty(marks);
        for (std::vector<FieldMarks>& page : marks.pages) {
            page.clear();
            page.shrink_to_fit();
        }
        return any;
    }
    // Must precede field_of, whose page lookup has no bounds check of its own.
    if (!inside(marks, mark.x, mark.y))
        return false;
    FieldMarks* field = field_of(marks, mark.x, mark.y);
    if (!field)
        return false;
    // A copy, not a reference: the field is changed in place and compared with it at the end.
    const FieldMarks before = *field;
    switch (mark.kind) {
    case MarkKind::Colour:
        // A colour beyond the palette is stored as 0, no colour, so a stored colour can index
        // MARK_PALETTE.
        field->colour = mark.colour <= MARK_COLOURS ? mark.colour : 0;
        break;
    case MarkKind::Text:
        field->text_size = static_cast<uint8_t>(std::min<size_t>(mark.text_size, MARK_TEXT_MOST));
        // Wipes the old text first, so that "7" written over "12" leaves no stray "2" behind.
        std::memset(field->text, 0, sizeof field->text);
        std::memcpy(field->text, mark.text, field->text_size);
        break;
    case MarkKind::Belief: {
        const int shift = 2 * (mark.side & 3);
        const uint8_t belief = static_cast<uint8_t>(mark.belief) & 3;
        // Clears the side's two bits and sets them anew, leaving the other sides alone: side 2
        // with belief 1 has shift 4, so bits 4 and 5 are cleared and 16 is set.
        field->beliefs = static_cast<uint8_t>((field->beliefs & ~(3 << shift)) | (belief << shift));
        break;
    }
    case MarkKind::Clear:
        break;
    }
    // False when the same mark is set twice, which lets a caller skip drawing the field again.
    return !same(before, *field);
}

FieldMarks marks_at(const Marks& marks, int32_t x, int32_t y) {
    if (!inside(marks, x, y))
        return {};
    const size_t at = index_of(marks, x, y);
    const std::vector<FieldMarks>& page = marks.pages[at / Marks::PAGE];
    return page.empty() ? FieldMarks{} : page[at % Marks::PAGE];
}

// Looks at the records, not just for pages, because a page stays allocated after its marks have
// been taken off one by one.
bool marks_empty(const Marks& marks) {
    for (const std::vector<FieldMarks>& page : marks.pages)
        for (const FieldMarks& field : page)
            if (field_marked(field))
                return false;
    return true;
}

// Visits fields in index order, so by rows from y = 0 and by x within a row. visit gets a
// reference into the page and must not clear or reset the marks during the walk.
void marks_for_each(const Marks& marks, const std::function<void(int32_t x, int32_t y, const FieldMarks&)>& visit) {
    // Also keeps the division and remainder by xext below from a zero divisor.
    if (marks.xext <= 0)
        return;
    for (size_t p = 0; p < marks.pages.size(); p++) {
        const std::vector<FieldMarks>& page = marks.pages[p];
        for (size_t i = 0; i < page.size(); i++) {
            if (!field_marked(page[i]))
                continue;
            // Undoes index_of: in a maze 10 wide, index 23 gives x = 23 % 10 = 3 and y = 23 / 10 =
            // 2.
            const size_t at = p * Marks::PAGE + i;
            visit(static_cast<int32_t>(at % static_cast<size_t>(marks.xext)),
                  static_cast<int32_t>(at / static_cast<size_t>(marks.xext)), page[i]);
        }
    }
}
