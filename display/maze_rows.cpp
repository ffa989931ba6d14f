#include "display/maze_rows.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/draw.h"
#include "display/geometry.h"

// Where draw_maze's pixels come from. The fields are painted x from the
// right, y from the top, each its interior, its four corners and its four
// wall lines, which it shares with its neighbours: a shared pixel shows what
// the last field to paint it put there.
//
//   - A field's interior (15 x 15) is its own: the home mark's fill and the
//     corn disc, which stays inside it.
//   - The vertical line at column 16 i (rows of field row y) is painted by
//     field (i, y) as its west line and then by (i - 1, y) as its east line.
//   - The horizontal line at row level j (the south line of field row j) is
//     painted by (i, j) as its south line and then by (i, j - 1) as its north
//     line.
//   - The corner at column 16 i, level j belongs to the up to four fields
//     around it; the last of them, the one furthest left and then lowest,
//     paints it by its own rule (draw_cell).
//
// Picture row 16 (yext - j) is the line at level j; the 15 rows above it are
// the interior rows of field row j. Column 16 i is the vertical line i; the
// 15 columns right of it are field i's interior.

namespace {

constexpr int32_t FIELD = 16;
constexpr int32_t INSIDE = 15;  // the interior's width and height
constexpr int CORN_LOOKS = 13;  // no corn, 1 to 12 grains (more look like 12)
constexpr int LOOKS = 2 * CORN_LOOKS;

// The interior look of a field word: its home mark and its corn.
int look_of(Cell cell) {
    return (cell_has(cell, CELL_HOME) ? CORN_LOOKS : 0) + std::min<int>(cell & CELL_CORN, CORN_LOOKS - 1);
}

}  // namespace

struct MazeRows {
    const Maze* maze;
    // A 16-pixel piece: the line or corner pixel left of a field, then 15
    // pixels of the field.
    using Piece = uint8_t[FIELD];
    // Interior rows: row r of look v after a line pixel of colour w (0
    // white, 1 black) is inside[r][2 v + w].
    Piece inside[INSIDE][2 * LOOKS];
    // Line rows: a corner of colour k and a line of colour c is line[2 k + c].
    Piece line[4];
    uint8_t black, white;
    // The pieces of the field row or line level that the last row was in.
    int32_t keyed = -1;  // the picture row of the line below them; -1 for none
    std::vector<uint8_t> inside_keys, line_keys;
    uint8_t inside_last = 0, line_last = 0;  // the pixel of the last column
};

void MazeRowsFree::operator()(MazeRows* rows) const { delete rows; }

namespace {

// maze_cell, inline: every row level reads a few words of every field.
Cell cell_at(const Maze& maze, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= maze.xext || y >= maze.yext)
        return 0;
    return maze.cells[maze_index(maze, x, y)];
}

// The colour (1 black) of the corner that field (x, y) paints on its east
// or west and north or south side, by draw_cell's rule: black when any of
// the four wall segments meeting there is set.
bool corner_of(const Maze& maze, int32_t x, int32_t y, bool east, bool north) {
    const Cell c = cell_at(maze, x, y);
    const Cell side = east ? WALL_EAST : WALL_WEST;
    const Cell level = north ? WALL_NORTH : WALL_SOUTH;
    const Cell beside = cell_at(maze, east ? x + 1 : x - 1, y);  // shares the level line's continuation
    const Cell over = cell_at(maze, x, north ? y + 1 : y - 1);   // shares the side line's continuation
    return cell_has(c, side | level) || cell_has(over, side) || cell_has(beside, level);
}

// The corner at column 16 i, level j as its last painter leaves it.
bool corner_at(const Maze& maze, int32_t i, int32_t j) {
    const int32_t x = i > 0 ? i - 1 : 0;
    const int32_t y = j > 0 ? j - 1 : 0;
    return corner_of(maze, x, y, x == i - 1, y == j - 1);
}

// The vertical line at column 16 i beside field row y.
bool vertical_at(const Maze& maze, int32_t i, int32_t y) {
    return i > 0 ? cell_has(cell_at(maze, i - 1, y), WALL_EAST) : cell_has(cell_at(maze, 0, y), WALL_WEST);
}

// The horizontal line at level j over field column x.
bool horizontal_at(const Maze& maze, int32_t x, int32_t j) {
    return j > 0 ? cell_has(cell_at(maze, x, j - 1), WALL_NORTH) : cell_has(cell_at(maze, x, 0), WALL_SOUTH);
}

bool index_of(const std::vector<Pixel>& palette, Pixel color, uint8_t& index) {
    auto at = std::find(palette.begin(), palette.end(), color);
    if (at == palette.end())
        return false;
    index = static_cast<uint8_t>(at - palette.begin());
    return true;
}

// Prepares the pieces of the field row (for an interior row) or the line
// level (for a line row) that picture row y lies in.
void key(MazeRows& rows, int32_t y) {
    const Maze& maze = *rows.maze;
    const int32_t below = (y + FIELD - 1) / FIELD * FIELD;  // the line row at or below y
    if (rows.keyed == below)
        return;
    rows.keyed = below;
    const int32_t level = maze.yext - below / FIELD;
    for (int32_t x = 0; x < maze.xext; ++x) {
        rows.line_keys[static_cast<size_t>(x)] =
            static_cast<uint8_t>(2 * corner_at(maze, x, level) + horizontal_at(maze, x, level));
    }
    rows.line_last = corner_at(maze, maze.xext, level) ? rows.black : rows.white;
    if (level >= maze.yext)
        return;  // the top row: no field row above it
    for (int32_t x = 0; x < maze.xext; ++x) {
        rows.inside_keys[static_cast<size_t>(x)] =
            static_cast<uint8_t>(2 * look_of(cell_at(maze, x, level)) + vertical_at(maze, x, level));
    }
    rows.inside_last = vertical_at(maze, maze.xext, level) ? rows.black : rows.white;
}

}  // namespace

MazeRowsPtr maze_rows_create(const Maze& maze, const std::vector<Pixel>& palette) {
    if (palette.size() > 256)
        return nullptr;
    MazeRowsPtr rows(new (std::nothrow) MazeRows{});
    if (!rows)
        return nullptr;
    rows->maze = &maze;
    if (!index_of(palette, PIXEL_BLACK, rows->black) || !index_of(palette, PIXEL_WHITE, rows->white))
        return nullptr;
    // Each look drawn once, by draw_cell, on a field of its own.
    std::unique_ptr<Maze> field = maze_create(1, 1);
    std::unique_ptr<Surface> surface = surface_create(FIELD + 1, FIELD + 1);
    if (!field || !surface)
        return nullptr;
    const FieldGeometry geometry = field_geometry(*field);
    for (int v = 0; v < LOOKS; ++v) {
        field->cells[0] = static_cast<Cell>((v >= CORN_LOOKS ? CELL_HOME : 0) | (v % CORN_LOOKS));
        draw_cell(*surface, geometry, *field, 0, 0);
        const int32_t left = field_left(geometry, 0);
        const int32_t top = field_bottom(geometry, 0) - INSIDE;
        for (int32_t r = 0; r < INSIDE; ++r) {
            uint8_t* plain = rows->inside[r][2 * v];
            uint8_t* walled = rows->inside[r][2 * v + 1];
            plain[0] = rows->white;
            walled[0] = rows->black;
            for (int32_t c = 0; c < INSIDE; ++c) {
                if (!index_of(palette, surface_pixel(*surface, left + c, top + r), plain[1 + c]))
                    return nullptr;
                walled[1 + c] = plain[1 + c];
            }
        }
    }
    for (int k = 0; k < 4; ++k) {
        rows->line[k][0] = k & 2 ? rows->black : rows->white;
        std::fill_n(rows->line[k] + 1, INSIDE, k & 1 ? rows->black : rows->white);
    }
    try {
        rows->inside_keys.resize(static_cast<size_t>(maze.xext));
        rows->line_keys.resize(static_cast<size_t>(maze.xext));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return rows;
}

void maze_rows_get(MazeRows& rows, int32_t y, uint8_t* row) {
    key(rows, y);
    const size_t count = rows.line_keys.size();
    const int32_t within = y % FIELD;
    if (within == 0) {
        for (size_t x = 0; x < count; ++x)
            std::memcpy(row + FIELD * x, rows.line[rows.line_keys[x]], FIELD);
        row[FIELD * count] = rows.line_last;
        return;
    }
    const MazeRows::Piece* pieces = rows.inside[within - 1];
    for (size_t x = 0; x < count; ++x)
        std::memcpy(row + FIELD * x, pieces[rows.inside_keys[x]], FIELD);
    row[FIELD * count] = rows.inside_last;
}
