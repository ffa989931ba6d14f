#pragma once

#include <cstddef>
#include <deque>

#include "maze/maze.h"

// Edit > Undo and Redo of a document's maze. Every edit (a click, Clear,
// Randomize, Set Size, Load, Reload) and every run is one step: the maze as
// it was before it is kept, and Undo puts it back word for word (walls,
// corn, home, size), Redo the maze as it was after. A step that changed
// nothing is not kept. At least UNDO_STEPS are kept, fewer only when the
// mazes would take more than UNDO_BYTES; a new step forgets what could be
// redone.
struct UndoHistory {
    std::deque<Maze> undone_from;  // the mazes before each step, the last newest
    std::deque<Maze> redo_to;      // the mazes after each undone step
};

constexpr size_t UNDO_STEPS = 100;
constexpr size_t UNDO_BYTES = size_t{256} << 20;

// Forgets every step (a new start).
void undo_clear(UndoHistory& history);

// One step: before is the maze as it was, after is the maze as it is now.
// Nothing is kept when the two are the same.
void undo_step(UndoHistory& history, const Maze& before, const Maze& after);

// Puts back the maze before the last step into maze, keeping maze as it
// was for Redo; false (and nothing changed) when there is no step.
bool undo_undo(UndoHistory& history, Maze& maze);

// Puts back the maze after the last undone step; false when there is none.
bool undo_redo(UndoHistory& history, Maze& maze);

bool undo_can_undo(const UndoHistory& history);
bool undo_can_redo(const UndoHistory& history);

// True when the two mazes are the same word for word, size and home too.
bool maze_same(const Maze& a, const Maze& b);
