#include "maze/maze.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace {

bool maze_inside(const Maze& maze, int32_t x, int32_t y) { return x >= 0 && x < maze.xext && y >= 0 && y < maze.yext; }

Cell& maze_at(Maze& maze, int32_t x, int32_t y) { return maze.cells[maze_index(maze, x, y)]; }

// Asks for huge pages under a large block before it is first touched:
// generation walks and shuffles all over it, and with small pages nearly every
// step of a large maze would miss the TLB. Only a hint; nothing fails without.
void maze_advise_block(void* block, size_t size) {
    constexpr uintptr_t HUGE_PAGE = uintptr_t{2} << 20;
    uintptr_t start = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(HUGE_PAGE - 1);
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

std::unique_ptr<Maze> maze_create(int32_t xext, int32_t yext) {
    if (xext <= 0)
        xext = 1;
    if (yext <= 0)
        yext = 1;
    if (int64_t{xext} * yext > MAZE_MAX_FIELDS)
        return nullptr;
    // The record and its block of fields are the only allocations of the
    // maze; a failure of either unwinds whatever was built so far.
    try {
        auto maze = std::make_unique<Maze>();
        maze->xext = xext;
        maze->yext = yext;
        maze->home_x = 0;
        maze->home_y = 0;
        const size_t fields = static_cast<size_t>(xext) * static_cast<size_t>(yext);
        maze->cells.reserve(fields);
        maze_advise_block(maze->cells.data(), fields * sizeof(Cell));
        maze->cells.resize(fields);
        maze_clear(*maze);
        return maze;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

Cell maze_cell(const Maze& maze, int32_t x, int32_t y) {
    if (!maze_inside(maze, x, y))
        return 0;
    return maze.cells[maze_index(maze, x, y)];
}

Cell maze_set_cell(Maze& maze, int32_t x, int32_t y, Cell mask, Cell value) {
    if (!maze_inside(maze, x, y))
        return 0;
    Cell& cell = maze_at(maze, x, y);
    Cell old = cell;
    cell = static_cast<Cell>((old & ~mask) | (value & mask));
    Cell changed = static_cast<Cell>((old ^ value) & mask);
    if ((changed & CELL_WALLS) == 0)
        return cell;

    // Flipping rather than setting the neighbour's wall keeps a maze whose
    // walls already disagree (one read from a file) disagreeing the same way.
    if (x >= maze.xext - 1)
        cell |= WALL_EAST;
    else if (changed & WALL_EAST)
        maze_at(maze, x + 1, y) ^= WALL_WEST;
    if (x <= 0)
        cell |= WALL_WEST;
    else if (changed & WALL_WEST)
        maze_at(maze, x - 1, y) ^= WALL_EAST;
    if (y >= maze.yext - 1)
        cell |= WALL_NORTH;
    else if (changed & WALL_NORTH)
        maze_at(maze, x, y + 1) ^= WALL_SOUTH;
    if (y <= 0)
        cell |= WALL_SOUTH;
    else if (changed & WALL_SOUTH)
        maze_at(maze, x, y - 1) ^= WALL_NORTH;
    return cell;
}

void maze_set_home(Maze& maze, int32_t x, int32_t y) {
    bool old_inside = maze_inside(maze, maze.home_x, maze.home_y);
    int32_t old_x = maze.home_x;
    int32_t old_y = maze.home_y;
    if (old_inside)
        maze_at(maze, old_x, old_y) &= static_cast<Cell>(~CELL_HOME);
    if (!maze_inside(maze, x, y)) {
        maze.home_x = -1;
        maze.home_y = -1;
        return;
    }
    maze.home_x = x;
    maze.home_y = y;
    Cell& home = maze_at(maze, x, y);
    Cell corn = home & CELL_CORN;
    home = static_cast<Cell>((home & 0xFF00) | CELL_HOME);
    // The corn of the new home goes to the old one; on the same field this
    // gives it back its own corn.
    if (old_inside)
        maze_at(maze, old_x, old_y) |= corn;
}

void maze_clear(Maze& maze) {
    for (Cell& cell : maze.cells)
        cell = 0;
    for (int32_t y = 0; y < maze.yext; ++y) {
        maze_at(maze, maze.xext - 1, y) |= WALL_EAST;
        maze_at(maze, 0, y) |= WALL_WEST;
    }
    for (int32_t x = 0; x < maze.xext; ++x) {
        maze_at(maze, x, maze.yext - 1) |= WALL_NORTH;
        maze_at(maze, x, 0) |= WALL_SOUTH;
    }
    maze.home_x = 0;
    maze.home_y = 0;
    maze_at(maze, 0, 0) |= CELL_HOME;
}
