#pragma once

#include <string>

// Whether the maze has changes that are not in its file: edits with the
// mouse or the keys, Clear, Randomize, Set Size and the corn a run takes or
// drops. Loading and saving the maze put it back to unchanged. The window's
// title shows it: a "*" right after "wscuttel".

// The maze changed; callable from any thread (a run's reader marks it).
void changes_mark();

// The maze is as its file has it (after a load or a save, or at start-up).
void changes_clear();

// True while the maze has changes that are not saved.
bool changes_pending();

// title (one that starts with "wscuttel", as the window's titles do) with
// the mark of unsaved changes after "wscuttel" when there are any, and
// without it when there are none.
std::string changes_title(const std::string& title);

// Before a command throws the maze away (Quit, closing the window, Load,
// Reload, Clear, Randomize, Set Size, opening a recent or dropped file):
// when there are unsaved changes, asks "Save changes to NAME?" with Save,
// Discard and Cancel. Save saves the maze as Save Maze does (asking for a
// name while it has none). Returns true when the command may go on: no
// changes, Discard, or Save that saved; false for Cancel or a save that was
// cancelled or failed.
bool changes_settle();
