#include "app/undo.h"

#include <deque>
#include <utility>

#include "maze/maze.h"

namespace {

std::deque<Maze> undone_from;  // the mazes before each step, the last newest
std::deque<Maze> redo_to;      // the mazes after each undone step

size_t bytes_of(const Maze& maze) {
    return sizeof(Maze) + static_cast<size_t>(maze.xext) * (sizeof(std::vector<Cell>) + maze.yext * sizeof(Cell));
}

size_t kept_bytes() {
    size_t bytes = 0;
    for (const Maze& maze : undone_from)
        bytes += bytes_of(maze);
    for (const Maze& maze : redo_to)
        bytes += bytes_of(maze);
    return bytes;
}

}  // namespace

bool maze_same(const Maze& a, const Maze& b) {
    return a.xext == b.xext && a.yext == b.yext && a.home_x == b.home_x && a.home_y == b.home_y &&
           a.cells == b.cells;
}

void undo_clear() {
    undone_from.clear();
    redo_to.clear();
}

void undo_step(const Maze& before, const Maze& after) {
    if (maze_same(before, after))
        return;
    redo_to.clear();
    undone_from.push_back(before);
    // The oldest go first: beyond the steps, or beyond the memory, keeping
    // the one just made.
    while (undone_from.size() > UNDO_STEPS || (undone_from.size() > 1 && kept_bytes() > UNDO_BYTES))
        undone_from.pop_front();
}

bool undo_undo(Maze& maze) {
    if (undone_from.empty())
        return false;
    redo_to.push_back(std::move(maze));
    maze = std::move(undone_from.back());
    undone_from.pop_back();
    return true;
}

bool undo_redo(Maze& maze) {
    if (redo_to.empty())
        return false;
    undone_from.push_back(std::move(maze));
    maze = std::move(redo_to.back());
    redo_to.pop_back();
    return true;
}

bool undo_can_undo() { return !undone_from.empty(); }

bool undo_can_redo() { return !redo_to.empty(); }
