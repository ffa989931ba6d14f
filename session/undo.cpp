/*
 * Keeps whole copies of a maze on two stacks, so going back or forward is an exchange of mazes and
 * not a replay of edits. A new step pushes the earlier maze and empties the redo stack. Undo and
 * redo each move the current maze onto the other stack and take the newest one off their own.
 */
#include "session/undo.h"

#include <deque>
#include <utility>

#include "maze/maze.h"

namespace {

// Worked out from the extents: a vector header per column plus yext cells in it, without spare
// capacity.
size_t bytes_of(const Maze& maze) {
    return sizeof(Maze) + static_cast<size_t>(maze.xext) * (sizeof(std::vector<Cell>) + maze.yext * sizeof(Cell));
}

size_t kept_bytes(const UndoHistory& history) {
    size_t bytes = 0;
    for (const Maze& maze : history.undone_from)
        bytes += bytes_of(maze);
    for (const Maze& maze : history.redo_to)
        bytes += bytes_of(maze);
    return bytes;
}

}  // namespace

bool maze_same(const Maze& a, const Maze& b) {
    return a.xext == b.xext && a.yext == b.yext && a.home_x == b.home_x && a.home_y == b.home_y && a.cells == b.cells;
}

void undo_clear(UndoHistory& history) {
    history.undone_from.clear();
    history.redo_to.clear();
}

void undo_step(UndoHistory& history, const Maze& before, const Maze& after) {
    if (maze_same(before, after))
        return;
    history.redo_to.clear();
    history.undone_from.push_back(before);
    // The oldest go first: beyond the steps, or beyond the memory, keeping
    // the one just made.
    const std::deque<Maze>& undone = history.undone_from;
    // The total is summed again after each pop. One maze larger than UNDO_BYTES still stays, so
    // the last step can be undone.
    while (undone.size() > UNDO_STEPS || (undone.size() > 1 && kept_bytes(history) > UNDO_BYTES))
        history.undone_from.pop_front();
}

bool undo_undo(UndoHistory& history, Maze& maze) {
    if (history.undone_from.empty())
        return false;
    // maze is moved from here and refilled on the next line, so the empty check has to come first.
    history.redo_to.push_back(std::move(maze));
    maze = std::move(history.undone_from.back());
    history.undone_from.pop_back();
    return true;
}

bool undo_redo(UndoHistory& history, Maze& maze) {
    if (history.redo_to.empty())
        return false;
    history.undone_from.push_back(std::move(maze));
    maze = std::move(history.redo_to.back());
    history.redo_to.pop_back();
    return true;
}

bool undo_can_undo(const UndoHistory& history) { return !history.undone_from.empty(); }

bool undo_can_redo(const UndoHistory& history) { return !history.redo_to.empty(); }
