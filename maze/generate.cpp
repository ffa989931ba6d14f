#include "maze/maze.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Scratch bits of a field while the carving runs.
constexpr Cell CARVE_BACK = 0x0003;     // heading back to where the walk came from
constexpr Cell CARVE_ENTERED = 0x0004;  // the walk has been here

struct Spot {
    int32_t x;
    int32_t y;
};

Cell& at(Maze& maze, int32_t x, int32_t y) {
    return maze.cells[maze_index(maze, x, y)];
}

// The corn is laid out and shuffled over the fields column by column, from
// the bottom of each: index k is field (k / yext, k % yext).
Cell& at_index(Maze& maze, int64_t index) {
    return at(maze, static_cast<int32_t>(index / maze.yext), static_cast<int32_t>(index % maze.yext));
}

// trunc(value) when it lies within lo..hi, else fallback. Also catches a
// source that strays outside [0, 1), so no conversion ever overflows.
int64_t truncate_within(double value, int64_t lo, int64_t hi, int64_t fallback) {
    double t = std::trunc(value);
    if (!(t >= static_cast<double>(lo) && t <= static_cast<double>(hi)))
        return fallback;
    return static_cast<int64_t>(t);
}

void generate_borders(Maze& maze) {
    for (Cell& cell : maze.cells)
        cell = 0;
    for (int32_t y = 0; y < maze.yext; ++y) {
        at(maze, maze.xext - 1, y) |= WALL_EAST;
        at(maze, 0, y) |= WALL_WEST;
    }
    for (int32_t x = 0; x < maze.xext; ++x) {
        at(maze, x, maze.yext - 1) |= WALL_NORTH;
        at(maze, x, 0) |= WALL_SOUTH;
    }
}

// A depth-first walk that keeps its path in the fields: each entered field
// remembers the heading back to its parent, so stepping back needs no stack.
void generate_carve(Maze& maze, RandomSource random, double p) {
    Spot c{(maze.xext - 1) / 2, (maze.yext - 1) / 2};
    Heading b0 = static_cast<Heading>(truncate_within(4.0 * random(), 0, 3, 0) & 3);
    at(maze, c.x, c.y) |= static_cast<Cell>(b0 | CARVE_ENTERED);
    int64_t depth = 1;
    bool entered = false;

    for (;;) {
        Cell& here = at(maze, c.x, c.y);
        Heading b = here & CARVE_BACK;
        Heading candidates[3];
        int32_t k = 0;
        for (Heading turn = 1; turn <= 3; ++turn) {
            Heading d = (b + turn) & 3;
            const Direction& dir = DIRECTIONS[static_cast<size_t>(d)];
            if (here & dir.wall)
                continue;
            Cell& next = at(maze, c.x + dir.dx, c.y + dir.dy);
            if (!(next & CARVE_ENTERED)) {
                candidates[k++] = d;
            } else if (entered && (next & CARVE_BACK) != dir.opposite) {
                if (random() <= p) {
                    here |= dir.wall;
                    next |= DIRECTIONS[static_cast<size_t>(dir.opposite)].wall;
                }
            }
        }
        if (k >= 1) {
            // A draw at the very top of the range would pick past the list.
            int64_t i = truncate_within(random() * k, 0, k - 1, k - 1);
            const Direction& dir = DIRECTIONS[static_cast<size_t>(candidates[i])];
            c = {c.x + dir.dx, c.y + dir.dy};
            Cell& child = at(maze, c.x, c.y);
            child = static_cast<Cell>((child & ~CARVE_BACK) | dir.opposite | CARVE_ENTERED);
            ++depth;
            entered = true;
        } else {
            if (--depth == 0)
                break;
            const Direction& back = DIRECTIONS[static_cast<size_t>(b)];
            c = {c.x + back.dx, c.y + back.dy};
            entered = false;
        }
    }
}

}  // namespace

double random_source() {
    // glibc's rand() yields 31 bits; the maze wants the 15-bit draw.
    return (std::rand() & 0x7FFF) * (1.0 / 32768.0);
}

void maze_generate(Maze& maze, RandomSource random, float wall_probability,
                   int32_t total_corn, int32_t max_heap) {
    const int64_t fields = int64_t{maze.xext} * maze.yext;

    generate_borders(maze);
    if (random && wall_probability > 0)
        generate_carve(maze, random, static_cast<double>(wall_probability));

    // Corn: a negative total or heap lays out nothing.
    int64_t heap = std::clamp<int64_t>(max_heap, 0, 255);
    int64_t total = std::clamp<int64_t>(total_corn, 0, heap * (fields - 1));
    if (!random)
        heap = fields == 1 ? 0 : (total + fields - 2) / (fields - 1);
    // Each field takes at least what the fields after it cannot hold (lo) and
    // at most h, so the total always fits and no heap grows beyond the limit.
    int64_t h = heap;
    int64_t k = 0;
    for (int32_t x = 0; x < maze.xext; ++x) {
        for (int32_t y = 0; y < maze.yext; ++y) {
            Cell& cell = at(maze, x, y);
            int64_t rest = fields - 2 - k;
            h = std::min(h, total);
            int64_t lo = std::max<int64_t>(total - h * rest, 1);
            int64_t v = h;
            if (random && lo < h) {
                double t = std::trunc(random() * static_cast<double>(h - lo + 1) + static_cast<double>(lo));
                if (!(t >= static_cast<double>(lo)))
                    v = lo;
                else if (t > static_cast<double>(h))
                    v = h;
                else
                    v = static_cast<int64_t>(t);
            }
            // The low 12 bits take the corn: home mark, spare and scratch bits go.
            cell = static_cast<Cell>((cell & CELL_WALLS) | v);
            total -= v;
            ++k;
        }
    }

    if (random) {
        // Fisher-Yates over all fields but the last, which keeps its 0.
        for (int64_t k = fields - 2; k >= 0; --k) {
            int64_t j = truncate_within(random() * static_cast<double>(k + 1), 0, k, 0);
            Cell& a = at_index(maze, k);
            Cell& b = at_index(maze, j);
            Cell corn_a = a & CELL_CORN;
            a = static_cast<Cell>((a & ~CELL_CORN) | (b & CELL_CORN));
            b = static_cast<Cell>((b & ~CELL_CORN) | corn_a);
        }
    }

    int32_t hx = 0;
    int32_t hy = 0;
    if (random) {
        hx = static_cast<int32_t>(truncate_within(random() * maze.xext, 0, maze.xext - 1, 0));
        hy = static_cast<int32_t>(truncate_within(random() * maze.yext, 0, maze.yext - 1, 0));
    }
    maze.home_x = hx;
    maze.home_y = hy;
    Cell& home = at(maze, hx, hy);
    at(maze, maze.xext - 1, maze.yext - 1) |= home & CELL_CORN;
    home = static_cast<Cell>((home & 0xFF00) | CELL_HOME);
}
