/*
 * Walks a maze in file order, from the top row down and left to right, and counts each breach of
 * the rules on home, corn, spare bits and walls. Every breach becomes a small fault record handed
 * to the caller's sink as it is found, so nothing is collected here and the maze is only read. A
 * separate function turns one record into a sentence, looking at the maze again for what the
 * record leaves out, so the maze must still be in the state that was checked.
 */
#include "maze/maze_check.h"

#include <cstdio>

namespace {

// Indexed by heading, so the order must match DIRECTIONS.
const char* const SIDE_NAMES[4] = {"+x", "+y", "-x", "-y"};

bool inside(const Maze& maze, int32_t x, int32_t y) { return x >= 0 && x < maze.xext && y >= 0 && y < maze.yext; }

// Carries the sink and the running count through one check. A null sink is allowed: faults are
// then counted but not delivered.
struct Checker {
    MazeFaultSink sink;
    void* context;
    int64_t count = 0;

    void report(MazeFaultKind kind, int32_t x, int32_t y, Heading heading = 0, Cell bits = 0) {
        ++count;
        if (sink)
            sink(context, MazeFault{kind, x, y, heading, bits});
    }
};

std::string field_name(int32_t x, int32_t y) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d)", static_cast<int>(x), static_cast<int>(y));
    return text;
}

// A Cell has 16 bits, so the text is at most "0x" and four digits, which with the end mark takes 7
// of the 8 bytes.
std::string hex_word(Cell bits) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(bits));
    return text;
}

}  // namespace

// The mask wraps any heading into the table: 4 gives "+x" and -1 gives "-y".
const char* maze_side_name(Heading heading) { return SIDE_NAMES[heading & 3]; }

// Returns the number of faults, 0 when every rule holds; one field can add several.
int64_t maze_check(const Maze& maze, MazeFaultSink sink, void* context) {
    Checker check{sink, context};
    const bool home_inside = inside(maze, maze.home_x, maze.home_y);
    if (!home_inside)
        check.report(MazeFaultKind::HomeOutside, maze.home_x, maze.home_y);

    for (int32_t y = maze.yext - 1; y >= 0; --y) {
        for (int32_t x = 0; x < maze.xext; ++x) {
            Cell cell = maze_cell(maze, x, y);
            // With the home outside the grid this is false everywhere, so every home mark then
            // counts as stray.
            bool is_home = home_inside && x == maze.home_x && y == maze.home_y;
            if (cell & CELL_SPARE)
                check.report(MazeFaultKind::SpareBits, x, y, 0, cell & CELL_SPARE);
            if (is_home && !(cell & CELL_HOME))
                check.report(MazeFaultKind::HomeUnmarked, x, y);
            if (!is_home && (cell & CELL_HOME))
                check.report(MazeFaultKind::StrayHomeMark, x, y);
            if (is_home && (cell & CELL_CORN))
                check.report(MazeFaultKind::CornAtHome, x, y, 0, cell & CELL_CORN);
            for (Heading h = 0; h < 4; ++h) {
                const Direction& d = DIRECTIONS[static_cast<size_t>(h)];
                int32_t nx = x + d.dx;
                int32_t ny = y + d.dy;
                if (!inside(maze, nx, ny)) {
                    if (!(cell & d.wall))
                        check.report(MazeFaultKind::BorderOpen, x, y, h);
                } else if (h == 0 || h == 3) {
                    // Each inner wall once: towards +x and towards -y, the
                    // neighbours that follow in file order.
                    Cell other = maze_cell(maze, nx, ny);
                    bool here = (cell & d.wall) != 0;
                    // The same wall seen from the neighbour: for h = 3 the field's 0x8000 is
                    // compared with 0x2000 of the field below.
                    bool there = (other & DIRECTIONS[static_cast<size_t>(d.opposite)].wall) != 0;
                    if (here != there)
                        check.report(MazeFaultKind::WallDisagrees, x, y, h);
                }
            }
        }
    }
    return check.count;
}

std::string maze_fault_text(const Maze& maze, const MazeFault& fault) {
    const std::string field = field_name(fault.x, fault.y);
    const std::string home = field_name(maze.home_x, maze.home_y);
    switch (fault.kind) {
    case MazeFaultKind::HomeOutside:
        return "the home " + home + " is not a field of the " + std::to_string(maze.xext) + " by " +
               std::to_string(maze.yext) + " maze";
    case MazeFaultKind::HomeUnmarked:
        return "home field " + field + " has no home mark (0x0800)";
    case MazeFaultKind::StrayHomeMark:
        return "field " + field + " has a home mark (0x0800) but the home is " + home;
    case MazeFaultKind::CornAtHome:
        // The bits are the corn count itself, printed in decimal: 0x000C reads as 12 corn.
        return "home field " + field + " holds " + std::to_string(fault.bits) + " corn";
    case MazeFaultKind::SpareBits:
        return "field " + field + " has unused bits " + hex_word(fault.bits) + " set (bits 8 to 10)";
    case MazeFaultKind::BorderOpen: {
        const Direction& d = DIRECTIONS[static_cast<size_t>(fault.heading & 3)];
        return "field " + field + " has no border wall on its " + SIDE_NAMES[fault.heading & 3] + " side (" +
               hex_word(d.wall) + ")";
    }
    case MazeFaultKind::WallDisagrees: {
        const Direction& d = DIRECTIONS[static_cast<size_t>(fault.heading & 3)];
        const Direction& back = DIRECTIONS[static_cast<size_t>(d.opposite)];
        const std::string other = field_name(fault.x + d.dx, fault.y + d.dy);
        // The fault does not say which of the two fields has the wall, so it is read back from the
        // maze.
        bool here = (maze_cell(maze, fault.x, fault.y) & d.wall) != 0;
        const std::string side = SIDE_NAMES[fault.heading & 3];
        const std::string back_side = SIDE_NAMES[d.opposite];
        if (here)
            return "fields " + field + " and " + other + " disagree: " + field + " has a wall on its " + side +
                   " side (" + hex_word(d.wall) + "), " + other + " none on its " + back_side + " side (" +
                   hex_word(back.wall) + ")";
        return "fields " + field + " and " + other + " disagree: " + field + " has no wall on its " + side + " side (" +
               hex_word(d.wall) + "), " + other + " has one on its " + back_side + " side (" + hex_word(back.wall) +
               ")";
    }
    }
    // Reached only by a kind that none of the cases names.
    return "field " + field + " is broken";
}
