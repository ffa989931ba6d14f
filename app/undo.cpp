/*
 * Undo history is kept as whole mazes on two stacks in app.undo, the back of each being the state
 * nearest the current maze. undo_step takes the maze before and after an edit and stores the
 * former. undo_undo and undo_redo then move the caller's maze onto one stack and replace it with
 * the back of the other.
 */
#include "app/undo.h"

#include <deque>
#include <utility>

#include "app/main_window.h"
#include "maze/maze.h"

namespace {

size_t bytes_of(const Maze& maze) {
    return sizeof(Maze) + static_cast<size_t>(maze.xext) * (sizeof(std::vector<Cell>) + maze.yext * sizeof(Cell));
}

size_t kept_bytes() {
    size_t bytes = 0;
    for (const Maze& maze : app.undo.undone_from)
        bytes += bytes_of(maze);
    for (const Maze& maze : app.undo.redo_to)
        bytes += bytes_of(maze);
    return bytes;
}

}  // namespace

bool maze_same(const Maze& a, const Maze& b) {
    return a.xext == b.xext && a.yext == b.yext && a.home_x == b.home_x && a.home_y == b.home_y && a.cells == b.cells;
}

void undo_clear() {
    app.undo.undone_from.clear();
    app.undo.redo_to.clear();
}

void undo_step(const Maze& before, const Maze& after) {
    // An edit that changed nothing returns before the clear, so it does not cost the user their
    // redo steps.
    if (maze_same(before, after))
        return;
    app.undo.redo_to.clear();
    app.undo.undone_from.push_back(before);
    // The oldest go first: beyond the steps, or beyond the memory, keeping
    // the one just made.
    const std::deque<Maze>& undone = app.undo.undone_from;
    while (undone.size() > UNDO_STEPS || (undone.size() > 1 && kept_bytes() > UNDO_BYTES))
        app.undo.undone_from.pop_front();
}

bool undo_undo(Maze& maze) {
    if (app.undo.undone_from.empty())
        return false;
    // The current maze must be moved away before the next line overwrites it, or redo would lose
    // it.
    app.undo.redo_to.push_back(std::move(maze));
    maze = std::move(app.undo.undone_from.back());
    app.undo.undone_from.pop_back();
    return true;
}

bool undo_redo(Maze& maze) {
    if (app.undo.redo_to.empty())
        return false;
    app.undo.undone_from.push_back(std::move(maze));
    maze = std::move(app.undo.redo_to.back());
    app.undo.redo_to.pop_back();
    return true;
}

bool undo_can_undo() { return !app.undo.undone_from.empty(); }

bool undo_can_redo() { return !app.undo.redo_to.empty(); }
